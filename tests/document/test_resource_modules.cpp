/*
 * Builds small resource modules on disk and checks how resources are found in them, in the
 * program's own table, and through a record. Sample data goes through the module writer into a
 * temporary directory named by an environment variable. From there it comes back through a table
 * private to one test, or through the process-wide table behind LoadModule, ResolveModule and
 * LoadFromModule. The process-wide table outlives each test, so a module name reused by two tests
 * could return the earlier test's bytes. The directory must be announced and the file written
 * before a load is expected to succeed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "document/named_blob.h"
#include "document/resource_modules.h"
#include "platform/res/module_directory.h"
#include "platform/res/module_writer.h"
#include "platform/res/program_resources.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// The program's own resources for these tests: the same ids as the modules
// hold, so that a wrong fall-back would show.
const unsigned char kProgramScene[] = "program dzq 107";
const unsigned char kProgramRaw[] = "program rcdata 4712";
// A resource type is given either by name with number 0, or by a null name with a number. The
// sizes leave out the terminating NUL of each literal, so the bytes found compare equal to the
// plain text.
const res::ProgramResourceEntry kProgramTable[] = {
    {u"DZQ", 0, 107, kProgramScene, sizeof kProgramScene - 1},
    {nullptr, res::kRtRcData, 4712, kProgramRaw, sizeof kProgramRaw - 1},
};
// Constructed during static initialisation, so the program's resources are in place before the
// first test runs.
const res::ProgramResourceRegistration kProgramRegistration(kProgramTable);

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string Text(std::span<const uint8_t> s) { return std::string(s.begin(), s.end()); }

// A fresh module directory per test, announced through DRIFTPANE_MODULE_DIR.
// The process-wide table keeps what it loaded, so each test uses module
// names of its own.
class ModuleDirTest : public testing::Test {
 protected:
  // The module directory sits one level below the temporary root. A sample written to
  // "../outer.dll" therefore still lands inside the root, and TearDown removes it with the rest.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "dp_modules_XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, which is why the template is a mutable
    // string and not a literal.
    root_ = ::mkdtemp(tmpl.data());
    dir_ = root_ / "modules";
    fs::create_directory(dir_);
    // An empty saved_ means that the variable was not set at all; TearDown then unsets it instead
    // of setting it to an empty value.
    if (const char* old = std::getenv(res::kModuleDirVariable)) saved_ = old;
    ::setenv(res::kModuleDirVariable, dir_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv(res::kModuleDirVariable, saved_->c_str(), 1);
    else ::unsetenv(res::kModuleDirVariable);
    fs::remove_all(root_);
  }

  static void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // A failed ASSERT returns from this helper only. The calling test goes on without the file, so
  // its later load fails as well.
  void WriteModule(const fs::path& path, const std::vector<res::ModuleResource>& resources) {
    auto written = res::WriteResourceModule(resources);
    ASSERT_TRUE(written.error.empty()) << written.error;
    WriteBytes(path, written.bytes);
  }
  // "DZQ" 107, "DZQ" 202 and RT_RCDATA 202, RT_RCDATA 303 only.
  void WriteSample(const std::string& name) {
    // Type 107 is given in two languages, 0x409 before 0x407, yet the lookups expect the 0x407
    // bytes. The order of this list therefore does not decide which language wins. The two
    // spellings of the type name must also end up as one type.
    WriteModule(dir_ / name, {{u"dzq", 107, 0x409, Bytes("dzq 107 en")},
                              {u"DZQ", 107, 0x407, Bytes("dzq 107 de")},
                              {u"DZQ", 202, 0, Bytes("dzq 202")},
                              {res::kRtRcData, 202, 0, Bytes("rcdata 202")},
                              {res::kRtRcData, 303, 0, Bytes("rcdata 303")}});
  }
  // Each call gives a new, empty table, so LoadedCount starts from zero in each test. The callback
  // captures the fixture, so a table must not outlive it.
  ResourceModuleTable Table() { return ResourceModuleTable([this] { return dir_; }); }

  fs::path root_, dir_;
  std::optional<std::string> saved_;
};

// A name is refused for containing two dots anywhere, as in "common..dll", and not just for being
// "..". The case with an embedded NUL passes its length of 7 explicitly, because a plain literal
// would end at "a".
TEST(ResourceModuleNames, OnlyBareFileNamesAreModuleNames) {
  struct Case {
    std::u16string name;
    bool bare;
  } cases[] = {
      {u"common_res.dll", true},  {u"COMMON_RES.DLL", true}, {u"my module.dll", true},
      {u"", false},               {u".", false},             {u"..", false},
      {u"../common_res.dll", false}, {u"..\\common_res.dll", false}, {u"sub/common_res.dll", false},
      {u"sub\\common_res.dll", false}, {u"/usr/lib/common_res.dll", false},
      {u"C:\\Windows\\common_res.dll", false}, {u"C:common_res.dll", false},
      {u"common..dll", false},    {std::u16string(u"a\0b.dll", 7), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBareModuleName(c.name), c.bare) << plat::ToUtf8(c.name);
}

TEST(ResourceModuleIds, OnlySixteenBitIdsFromOne) {
  for (int64_t id : {1LL, 107LL, 65535LL}) EXPECT_TRUE(IsResourceIdInRange(id)) << id;
  // 65536 + 107 and -65536 + 107 both have 107 in their low 16 bits. A check made after narrowing
  // to 16 bits would accept them as id 107.
  for (int64_t id : {0LL, -1LL, 65536LL, 65536LL + 107, -65536LL + 107, 1LL << 40})
    EXPECT_FALSE(IsResourceIdInRange(id)) << id;
}

TEST_F(ModuleDirTest, OpensEachModuleOnceMatchedWithoutCaseAndKeepsIt) {
  WriteSample("Mixed_Case.DLL");
  auto table = Table();
  const res::PeModule* first = table.Load(u"mixed_case.dll");
  ASSERT_TRUE(first);
  // Comparing the pointers shows that the spellings share one entry; equal contents alone would
  // not rule out a second load.
  EXPECT_EQ(table.Load(u"MIXED_CASE.dll"), first);
  EXPECT_EQ(table.Load(u"Mixed_Case.DLL"), first);
  EXPECT_EQ(table.LoadedCount(), 1u);
  // Kept: the file may go away, the module and its bytes stay.
  fs::remove(dir_ / "Mixed_Case.DLL");
  EXPECT_EQ(table.Load(u"mixed_case.dll"), first);
  EXPECT_EQ(Text(*ModuleHandle::Module(*first).Find(kDocResourceType, 107)), "dzq 107 de");
}

TEST_F(ModuleDirTest, NamesWithSeparatorsOrDotDotAreNotFound) {
  fs::create_directory(dir_ / "sub");
  // These files exist, so a refusal below comes from the form of the name and not from a missing
  // file.
  WriteSample("sub/inner.dll");
  WriteSample("../outer.dll");  // beside the module directory
  WriteSample("common_res.dll");
  auto table = Table();
  for (const std::u16string& name : std::vector<std::u16string>{u"sub/inner.dll", u"sub\\inner.dll", u"../outer.dll", u"..\\outer.dll",
                              u"./common_res.dll", u".\\common_res.dll", u"..", u".", u"",
                              plat::FromUtf8((dir_ / "common_res.dll").string()),
                              u"C:\\Windows\\common_res.dll", u"modules\\..\\common_res.dll"}) {
    EXPECT_FALSE(table.Load(name)) << plat::ToUtf8(name);
    if (!name.empty()) {  // an empty name is the program itself
      // ResolveModule goes through the process-wide table, so the same names are tried on both
      // routes.
      EXPECT_FALSE(ResolveModule(name)) << plat::ToUtf8(name);
    }
  }
  EXPECT_EQ(table.LoadedCount(), 0u);
  // The bare name of the same file loads.
  EXPECT_TRUE(table.Load(u"common_res.dll"));
}

TEST_F(ModuleDirTest, FailedLoadsAreNotKeptAndBadFilesNeverLoad) {
  auto table = Table();
  // Asked for before the file exists. If this miss were remembered, the load after WriteSample
  // would fail too.
  EXPECT_FALSE(table.Load(u"later.dll"));
  WriteSample("later.dll");
  EXPECT_TRUE(table.Load(u"later.dll"));

  WriteBytes(dir_ / "corrupt.dll", Bytes("MZ but nothing else"));
  EXPECT_FALSE(table.Load(u"corrupt.dll"));
  fs::create_directory(dir_ / "folder.dll");
  EXPECT_FALSE(table.Load(u"folder.dll"));
  // An ordinary blocking open of a FIFO for reading waits for a writer. With none here, a loader
  // that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir_ / "fifo.dll").c_str(), 0600), 0);
  EXPECT_FALSE(table.Load(u"fifo.dll"));
  EXPECT_EQ(table.LoadedCount(), 1u);

  // An empty directory path yields no module, even for a name that another table has already
  // loaded.
  auto nowhere = ResourceModuleTable([] { return fs::path(); });
  EXPECT_FALSE(nowhere.Load(u"later.dll"));
}

TEST_F(ModuleDirTest, ProcessTableLooksInTheModuleDirectory) {
  WriteSample("ptable_a.dll");
  const res::PeModule* a = LoadModule(u"PTABLE_A.DLL");
  ASSERT_TRUE(a);
  EXPECT_EQ(LoadModule(u"ptable_a.dll"), a);
  auto handle = ResolveModule(u"ptable_a.dll");
  ASSERT_TRUE(handle);
  EXPECT_FALSE(handle->IsProgram());
  EXPECT_EQ(handle->ModulePtr(), a);
  EXPECT_FALSE(ResolveModule(u"ptable_missing.dll"));
  auto program = ResolveModule(u"");
  ASSERT_TRUE(program);
  EXPECT_TRUE(program->IsProgram());
}

TEST_F(ModuleDirTest, HandlesFindTheFirstLanguageAndOnlyIdsInRange) {
  WriteSample("handle_ids.dll");
  auto module = ResolveModule(u"handle_ids.dll");
  ASSERT_TRUE(module);
  EXPECT_EQ(Text(*module->Find(u"DZQ", 107)), "dzq 107 de");  // 0x407 is listed first
  EXPECT_EQ(Text(*module->Find(res::kRtRcData, 303)), "rcdata 303");
  for (int64_t id : {0LL, -1LL, 65536LL + 107, -65536LL + 107}) {
    EXPECT_FALSE(module->Find(u"DZQ", id)) << id;
    // The program's table holds "DZQ" 107 as well, so an id cut down to 16 bits would be found
    // here too.
    EXPECT_FALSE(ModuleHandle::Program().Find(u"DZQ", id)) << id;
  }
  EXPECT_EQ(Text(*ModuleHandle::Program().Find(u"dzq", 107)), "program dzq 107");
  EXPECT_NE(ModuleHandle::Program(), *module);
}

// One call of LoadFromModule. An empty module name stands for the program itself, and "old" in the
// last field means that a refused load left the record's earlier data alone.
struct LoadCase {
  const char* what;
  std::u16string module;
  int32_t id;
  bool loads;
  const char* bytes;  // what the record holds afterwards
};

TEST_F(ModuleDirTest, LoadFromModuleTakesDzqThenRcdataAndNeverFallsBack) {
  WriteSample("lfm_sample.dll");
  fs::create_directory(dir_ / "sub");
  WriteSample("sub/lfm_inner.dll");
  const LoadCase cases[] = {
      {"\"DZQ\" resource, first language", u"lfm_sample.dll", 107, true, "dzq 107 de"},
      {"module name without case", u"LFM_SAMPLE.DLL", 107, true, "dzq 107 de"},
      {"\"DZQ\" wins over RT_RCDATA", u"lfm_sample.dll", 202, true, "dzq 202"},
      {"RT_RCDATA only: the fall-back step", u"lfm_sample.dll", 303, true, "rcdata 303"},
      {"id in neither type", u"lfm_sample.dll", 404, false, "old"},
      {"id 0", u"lfm_sample.dll", 0, false, "old"},
      {"negative id", u"lfm_sample.dll", -1, false, "old"},
      {"id whose low 16 bits are 107", u"lfm_sample.dll", 65536 + 107, false, "old"},
      {"module that does not exist", u"lfm_missing.dll", 107, false, "old"},
      {"module in a sub-folder", u"sub/lfm_inner.dll", 107, false, "old"},
      {"module name with backslash", u"sub\\lfm_inner.dll", 107, false, "old"},
      {"module name with ..", u"../modules/lfm_sample.dll", 107, false, "old"},
      {"program's own resource", u"", 107, true, "program dzq 107"},
      {"program's own RT_RCDATA", u"", 4712, true, "program rcdata 4712"},
      {"program's own, missing", u"", 303, false, "old"},
      {"program's own, id out of range", u"", 65536 + 107, false, "old"},
  };
  // The record is filled with "old" before each load, which tells untouched data from cleared
  // data. With lfm_missing.dll and id 107, a fall-back to the program would return true and leave
  // "program dzq 107", so it could not go unnoticed.
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResourceRecord record(c.id, c.module);
    record.SetData(Bytes("old"));
    EXPECT_EQ(record.LoadFromModule(), c.loads);
    EXPECT_EQ(Text(record.Bytes()), c.bytes);
    EXPECT_EQ(record.Size(), std::string_view(c.bytes).size());
  }
}

TEST_F(ModuleDirTest, LoadFromModuleCopiesTheBytes) {
  std::vector<uint8_t> picture(3000);
  // The cast keeps the product modulo 256: index 9 gives 279, stored as 23. Since 31 is odd, the
  // pattern repeats only after 256 bytes, so shifted or shortened copies differ.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 31);
  WriteModule(dir_ / "lfm_copy.dll", {{u"DZQ", 5, 0, picture}, {res::kRtRcData, 6, 0, {}}});
  ResourceRecord record(5, u"lfm_copy.dll");
  ASSERT_TRUE(record.LoadFromModule());
  EXPECT_EQ(std::vector<uint8_t>(record.Bytes().begin(), record.Bytes().end()), picture);
  // Points into the bytes held by the loaded module, for comparison with the record's own buffer.
  auto in_module = LoadModule(u"lfm_copy.dll")->Find(u"DZQ", 5);
  EXPECT_NE(record.Data(), in_module->data());  // the record owns a copy

  // An empty resource loads as empty data.
  ResourceRecord empty(6, u"lfm_copy.dll");
  // With data already present, a size of 0 afterwards shows that success with an empty resource
  // replaces the old bytes, unlike a failed load, which keeps them.
  empty.SetData(Bytes("old"));
  EXPECT_TRUE(empty.LoadFromModule());
  EXPECT_EQ(empty.Size(), 0u);
}

TEST_F(ModuleDirTest, LoadFromModuleRefusesACorruptModule) {
  auto written = res::WriteResourceModule({{u"DZQ", 107, 0, Bytes("fine")}});
  auto cut = written.bytes;
  // Losing only the last byte must already be enough for the whole module to be refused, though
  // its beginning is intact.
  cut.resize(cut.size() - 1);
  WriteBytes(dir_ / "lfm_cut.dll", cut);
  ResourceRecord record(107, u"lfm_cut.dll");
  EXPECT_FALSE(record.LoadFromModule());
  EXPECT_EQ(record.Size(), 0u);
  // Repaired on disk: a failed load was not kept, so the next request loads.
  WriteBytes(dir_ / "lfm_cut.dll", written.bytes);
  EXPECT_TRUE(record.LoadFromModule());
  EXPECT_EQ(Text(record.Bytes()), "fine");
}

}  // namespace
