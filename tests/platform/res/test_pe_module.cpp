/*
 * Tests PeModule against modules that the project's writer had no part in: the hand-made fixture
 * is read intact, then damaged, cut short or placed on disk. CorruptCases() pairs one damage with
 * the exact error it must cause, and RefusesCorruptModules applies each to a fresh PE32 module.
 * The truncation and single-byte tests sweep the whole file instead of chosen fields. The last
 * test goes through OpenFile, using TempDir and WriteFile to set up real files, a folder and a
 * FIFO.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/res/pe_module.h"
#include "platform/text.h"
#include "tests/platform/res/pe_fixture.h"

namespace {

using fixture::Text;
using res::PeModule;

TEST(PeModule, ReadsHandMadeModuleInBothFormats) {
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    auto opened = PeModule::FromBytes(fixture::Module(plus));
    ASSERT_TRUE(opened.module) << opened.error;
    const PeModule& m = *opened.module;
    EXPECT_EQ(m.IsPe32Plus(), plus);
    ASSERT_EQ(m.Types().size(), 2u);
    EXPECT_EQ(m.Types()[0].type.Name(), u"dzq");
    EXPECT_EQ(m.Types()[1].type.Id(), res::kRtRcData);

    // The named type matches without case; the first language listed wins
    // even though it is not the lowest.
    for (const char16_t* spelling : {u"DZQ", u"dzq", u"Dzq"}) {
      auto bytes = m.Find(spelling, 107);
      ASSERT_TRUE(bytes) << plat::ToUtf8(spelling);
      EXPECT_EQ(Text(*bytes), "first");
    }
    EXPECT_EQ(Text(*m.Find(u"DZQ", 107, 0x407)), "second");
    // A language given explicitly must match; there is no fall-back to the first one listed, as
    // there is when it is left out.
    EXPECT_FALSE(m.Find(u"DZQ", 107, 0x40C));
    EXPECT_EQ(Text(*m.Find(res::kRtRcData, 202)), "fx!");
    // The code page comes from the third field of the data entry, which the fixture sets to 1252.
    EXPECT_EQ(m.Types()[0].items[0].languages[0].code_page, 1252u);

    // Types and ids do not cross: "DZQ" has no 202, RT_RCDATA no 107, and
    // no string type matches an id type.
    EXPECT_FALSE(m.Find(u"DZQ", 202));
    EXPECT_FALSE(m.Find(res::kRtRcData, 107));
    // The fixture stores RT_RCDATA as the number 10, so the string "10" must not be converted to
    // an id. The next two lookups are one letter short and one too long, which catches a
    // comparison that stops at the shorter length.
    EXPECT_FALSE(m.Find(u"10", 202));
    EXPECT_FALSE(m.Find(u"DZ", 107));
    EXPECT_FALSE(m.Find(u"DZQQ", 107));
  }
}

TEST(PeModule, ModuleWithoutResourceDirectoryIsEmpty) {
  auto b = fixture::Module();
  // Data directories are 8 bytes each, address then size, and the resource one has index 2, hence
  // offset 16. With both fields zero the module is valid and simply has no resources.
  fixture::Put32(b, fixture::DirsAt(false) + 16, 0);
  fixture::Put32(b, fixture::DirsAt(false) + 20, 0);
  auto opened = PeModule::FromBytes(b);
  ASSERT_TRUE(opened.module) << opened.error;
  EXPECT_TRUE(opened.module->Types().empty());
  EXPECT_FALSE(opened.module->Find(u"DZQ", 107));

  // Fewer than three data directories: none of them is the resource one.
  b = fixture::Module();
  // Offset 92 holds the number of directories in a PE32 optional header. The resource entry's own
  // bytes stay in place, so a reader that ignores the count would still find the tree and fail
  // here.
  fixture::Put32(b, fixture::kOpt + 92, 2);
  opened = PeModule::FromBytes(b);
  ASSERT_TRUE(opened.module) << opened.error;
  EXPECT_TRUE(opened.module->Types().empty());
}

using Damage = std::function<void(std::vector<uint8_t>&)>;

// One way to break the fixture: `what` labels the failure trace, `error` is the complete message
// expected, and `damage` edits the module bytes in place.
struct CorruptCase {
  const char* what;
  const char* error;
  Damage damage;
};

// Takes an offset from the start of the resource tree, as the fixture's k constants are, and adds
// the tree's file position.
void TreePut32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { fixture::Put32(b, fixture::kTreeFile + at, v); }
void TreePut16(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { fixture::Put16(b, fixture::kTreeFile + at, v); }

// Each case should trip exactly the check its error names, so the rest of the module stays valid.
// One is less obvious: a directory read from kDirDzq + 8 (0x28) takes its counts from 0x34, where
// the value 0x80000050 is stored. That gives 0x50 named and 0x8000 id entries, far more than the
// tree can hold. The lambdas capture by value because they are returned in the vector and run
// after this function's locals are gone.
std::vector<CorruptCase> CorruptCases() {
  using namespace fixture;
  // The .rsrc header, which follows the 40-byte .bss header. From here +8 is the virtual size, +16
  // the size in the file and +20 the file offset.
  const uint32_t rsrc = Sections(false) + 40;
  const uint32_t dirs = DirsAt(false);
  // A directory has a 16-byte header followed by 8-byte entries, name first and data second. For
  // the root's entry 1 this gives 0 + 16 + 8 + 4 = 28, the field that leads to the RT_RCDATA
  // directory.
  auto entry_data = [](uint32_t dir, int i) { return dir + 16 + 8 * i + 4; };
  auto entry_name = [](uint32_t dir, int i) { return dir + 16 + 8 * i; };
  return {
      {"empty file", "too short for an MZ header", [](auto& b) { b.clear(); }},
      {"no MZ", "not an MZ file", [](auto& b) { b[0] = 'X'; }},
      {"PE header past the end", "PE header outside the file", [](auto& b) { Put32(b, 0x3C, static_cast<uint32_t>(b.size()) - 8); }},
      {"PE offset huge", "PE header outside the file", [](auto& b) { Put32(b, 0x3C, 0xFFFFFFF0u); }},
      {"no PE signature", "no PE signature", [](auto& b) { b[kPe + 2] = 'X'; }},
      {"unknown magic", "unknown optional header magic", [](auto& b) { Put16(b, kOpt, 0x107); }},
      {"optional header too short", "optional header too short", [](auto& b) { Put16(b, kCoff + 16, 90); }},
      {"optional header past the end", "optional header outside the file", [](auto& b) { Put16(b, kCoff + 16, 0xFFFF); }},
      {"directories outside the optional header", "data directories outside the optional header", [](auto& b) { Put16(b, kCoff + 16, 100); }},
      {"section count huge", "section table outside the file", [](auto& b) { Put16(b, kCoff + 2, 0xFFFF); }},
      {"section data past the end", "section data outside the file", [=](auto& b) { Put32(b, rsrc + 20, 0x500); }},
      {"section raw size huge", "section data outside the file", [=](auto& b) { Put32(b, rsrc + 16, 0xFFFFFFFFu); }},
      {"section pointer huge", "section data outside the file", [=](auto& b) { Put32(b, rsrc + 20, 0xFFFFFE00u); }},
      {"resource directory outside the sections", "resource directory outside the sections", [=](auto& b) { Put32(b, dirs + 16, 0x9000); }},
      {"resource directory size huge", "resource directory outside the sections", [=](auto& b) { Put32(b, dirs + 20, 0xFFFFFFFFu); }},
      {"resource directory wraps around", "resource directory outside the sections", [=](auto& b) {
         // In 32 bits 0xFFFFFF00 + 0x200 becomes 0x100, so an end computed without widening would
         // look small and pass a bounds check.
         Put32(b, dirs + 16, 0xFFFFFF00u);
         Put32(b, dirs + 20, 0x200);
       }},
      {"resource directory beyond the virtual size", "resource directory outside the sections", [=](auto& b) { Put32(b, rsrc + 8, 0x40); }},
      {"resource directory too small for the root", "resource directory outside the tree", [=](auto& b) { Put32(b, dirs + 20, 8); }},
      {"root entry count huge", "resource directory outside the tree", [](auto& b) { TreePut16(b, kRoot + 14, 0xFFFF); }},
      {"root named count huge", "resource directory outside the tree", [](auto& b) { TreePut16(b, kRoot + 12, 0xFFFF); }},
      {"type directory outside the tree", "resource directory outside the tree", [=](auto& b) { TreePut32(b, entry_data(kRoot, 1), 0x80000000u | 0x7FFFFFF0u); }},
      {"type directory at the end of the tree", "resource directory outside the tree", [=](auto& b) { TreePut32(b, entry_data(kRoot, 1), 0x80000000u | (kTreeSize - 8)); }},
      {"type entry loops to the root", "loop in the resource directory", [=](auto& b) { TreePut32(b, entry_data(kRoot, 1), 0x80000000u | kRoot); }},
      {"item entry loops to its own directory", "loop in the resource directory", [=](auto& b) { TreePut32(b, entry_data(kDirRc, 0), 0x80000000u | kDirRc); }},
      {"item entry loops to the root", "loop in the resource directory", [=](auto& b) { TreePut32(b, entry_data(kDirDzq, 0), 0x80000000u | kRoot); }},
      {"two types share a directory", "loop in the resource directory", [=](auto& b) { TreePut32(b, entry_data(kRoot, 1), 0x80000000u | kDirDzq); }},
      {"two items share a language directory", "loop in the resource directory", [=](auto& b) { TreePut32(b, entry_data(kDirRc, 0), 0x80000000u | kLangDzq); }},
      {"type directory read from inside another", "resource directory outside the tree", [=](auto& b) { TreePut32(b, entry_data(kRoot, 1), 0x80000000u | (kDirDzq + 8)); }},
      {"type entry points at data", "resource type without a directory", [=](auto& b) { TreePut32(b, entry_data(kRoot, 1), kData3); }},
      {"item entry points at data", "resource without a language directory", [=](auto& b) { TreePut32(b, entry_data(kDirRc, 0), kData3); }},
      {"language entry points at a directory", "bad language entry", [=](auto& b) { TreePut32(b, entry_data(kLangRc, 0), 0x80000000u | kDirRc); }},
      {"named language", "bad language entry", [=](auto& b) { TreePut32(b, entry_name(kLangRc, 0), 0x80000000u | kString); }},
      {"id above 65535", "resource id out of range", [=](auto& b) { TreePut32(b, entry_name(kDirRc, 0), 0x10000 + 202); }},
      {"type name outside the tree", "resource name outside the tree", [=](auto& b) { TreePut32(b, entry_name(kRoot, 0), 0x80000000u | 0x7FFFFFFFu); }},
      {"type name at the last byte", "resource name outside the tree", [=](auto& b) { TreePut32(b, entry_name(kRoot, 0), 0x80000000u | (kTreeSize - 1)); }},
      {"type name length huge", "resource name outside the tree", [](auto& b) { TreePut16(b, kString, 0xFFFF); }},
      {"data entry outside the tree", "resource data entry outside the tree", [=](auto& b) { TreePut32(b, entry_data(kLangRc, 0), 0x7FFFFFF0u); }},
      {"data entry cut by the tree's end", "resource data entry outside the tree", [=](auto& b) { TreePut32(b, entry_data(kLangRc, 0), kTreeSize - 8); }},
      {"data outside the sections", "resource data outside the sections", [](auto& b) { TreePut32(b, kData3, 0x100); }},
      {"data in a section without file bytes", "resource data outside the sections", [](auto& b) { TreePut32(b, kData3, 0x1000); }},
      {"empty data in a section without file bytes", "resource data outside the sections", [](auto& b) {
         // 0x1000 is the start of .bss, which has a virtual size but no bytes in the file. Even a
         // size of zero must not make an address there acceptable.
         TreePut32(b, kData3, 0x1000);
         TreePut32(b, kData3 + 4, 0);
         Put32(b, Sections(false) + 20, 0xFFFFFF00u);  // its pointer is never followed
       }},
      {"data size huge", "resource data outside the sections", [](auto& b) { TreePut32(b, kData3 + 4, 0xFFFFFFFFu); }},
      {"data size past the section", "resource data outside the sections", [](auto& b) { TreePut32(b, kData3 + 4, 0x200); }},
      {"data address wraps around", "resource data outside the sections", [](auto& b) {
         // The end wraps to 0x10 in 32 bits, the same trap as for the directory but in a data
         // entry.
         TreePut32(b, kData3, 0xFFFFFFF0u);
         TreePut32(b, kData3 + 4, 0x20);
       }},
  };
}

TEST(PeModule, RefusesCorruptModules) {
  for (const CorruptCase& c : CorruptCases()) {
    SCOPED_TRACE(c.what);
    auto b = fixture::Module();
    c.damage(b);
    auto opened = PeModule::FromBytes(std::move(b));
    EXPECT_FALSE(opened.module);
    // Comparing the whole message shows that the intended check refused the module, not an earlier
    // one that happened to fail.
    EXPECT_EQ(opened.error, c.error);
  }
}

TEST(PeModule, RefusesEveryTruncation) {
  const auto whole = fixture::Module();
  // The tree ends at 0x4D8, but .rsrc claims 0x200 bytes from 0x400, which is exactly the file's
  // end at 0x600. That is why losing even one byte of the trailing padding must be refused.
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
    EXPECT_FALSE(PeModule::FromBytes(std::move(cut)).module) << "cut at " << n;
  }
}

// Any single damaged byte of the headers or the tree is read without a
// crash; whatever opens must still answer lookups inside its own bytes.
TEST(PeModule, SurvivesEverySingleByteDamage) {
  const auto whole = fixture::Module();
  for (size_t at = 0; at < whole.size(); ++at) {
    // The values sit at the edges of signed and unsigned ranges. 0x80 sets only the top bit, which
    // in the high byte of a tree entry turns an id into a name offset or a data entry into a
    // directory.
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
      auto b = whole;
      b[at] = value;
      auto opened = PeModule::FromBytes(std::move(b));
      // Either outcome is allowed, since damage to padding or resource data can leave a readable
      // module. For the same reason the result of the lookup below is not checked.
      if (!opened.module) continue;
      for (const auto& type : opened.module->Types())
        for (const auto& item : type.items)
          for (const auto& lang : item.languages)
            for (uint8_t byte : lang.data) (void)byte;  // ASan checks the reads
      (void)opened.module->Find(u"DZQ", 107);
    }
  }
}

// Owns a fresh directory for one test and removes it with its contents on destruction, also when
// an ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dp_res_XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in its argument, so it needs the string's own
    // writable buffer.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete when a test opens it.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(PeModule, OpensRegularFilesOnly) {
  TempDir dir;
  WriteFile(dir.Path() / "good.dll", fixture::Module());
  auto good = PeModule::OpenFile(dir.Path() / "good.dll");
  ASSERT_TRUE(good.module) << good.error;
  EXPECT_EQ(Text(*good.module->Find(u"DZQ", 107)), "first");

  EXPECT_FALSE(PeModule::OpenFile(dir.Path() / "missing.dll").module);
  std::filesystem::create_directory(dir.Path() / "folder.dll");
  EXPECT_FALSE(PeModule::OpenFile(dir.Path() / "folder.dll").module);
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo((dir.Path() / "fifo.dll").c_str(), 0600), 0);
  EXPECT_FALSE(PeModule::OpenFile(dir.Path() / "fifo.dll").module);  // and does not hang
  // /dev/zero never reaches an end, so reading it until end of file would not finish.
  EXPECT_FALSE(PeModule::OpenFile("/dev/zero").module);

  // A sparse file above the cap is refused before anything is read.
  std::filesystem::path big = dir.Path() / "big.dll";
  WriteFile(big, fixture::Module());
  // Growing the file adds a hole rather than written data, so the test stays cheap. One byte over
  // the limit checks the exact boundary, and the valid module at the start leaves size as the
  // reason for refusal.
  std::filesystem::resize_file(big, res::kMaxModuleFileSize + 1);
  auto refused = PeModule::OpenFile(big);
  EXPECT_FALSE(refused.module);
  EXPECT_EQ(refused.error, "module too big");
}

}  // namespace
