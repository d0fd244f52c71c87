/*
 * Covers the module builder from manifest text to finished PE bytes. ParseManifest turns each line
 * into a type, id, file and language; BuildModule reads the files named there and packs them, and
 * res::PeModule opens the result to prove the resources can be found again. The build tests write
 * their inputs into a TempDir, which has to outlive each BuildModule call because the files are
 * read from disk. Errors come back as text, with the line number where a manifest line is at
 * fault.
 */
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/res/pe_module.h"
#include "tools/modbuild/manifest.h"

namespace {

namespace fs = std::filesystem;

// Owns a fresh directory and deletes it with its contents on destruction. A copy would delete the
// same directory a second time, so keep one object per test.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs this writable string and not a
    // literal.
    std::string tmpl = (fs::temp_directory_path() / "dp_modbuild_XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }
  fs::path Write(const std::string& name, std::string_view text) const {
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned.
    std::ofstream(path_ / name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return path_ / name;
  }

 private:
  fs::path path_;
};

std::string Text(std::span<const uint8_t> s) { return std::string(s.begin(), s.end()); }

TEST(Manifest, ParsesTypesIdsFilesAndLanguages) {
  auto parsed = modbuild::ParseManifest(
      "# comment line\n"
      "\n"
      "DZQ 107 scene.kwd\n"
      "  RCDATA\t202  effects/blur.fxo   # trailing comment\r\n"
      "RT_RCDATA 3 a.bin 0x409\n"
      "24 1 manifest.xml 1033\n"
      "dzq 65535 last.bin",
      "/src/mod");
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  ASSERT_EQ(parsed.lines.size(), 5u);
  EXPECT_EQ(parsed.lines[0].type.Name(), u"DZQ");
  EXPECT_EQ(parsed.lines[0].id, 107);
  EXPECT_EQ(parsed.lines[0].file, fs::path("/src/mod/scene.kwd"));
  EXPECT_EQ(parsed.lines[0].line, 3);
  EXPECT_EQ(parsed.lines[1].type.Id(), res::kRtRcData);
  EXPECT_EQ(parsed.lines[1].file, fs::path("/src/mod/effects/blur.fxo"));
  EXPECT_EQ(parsed.lines[2].type.Id(), res::kRtRcData);
  EXPECT_EQ(parsed.lines[2].language, 0x409);
  EXPECT_EQ(parsed.lines[3].type.Id(), 24);
  EXPECT_EQ(parsed.lines[3].language, 1033);
  EXPECT_EQ(parsed.lines[4].id, 65535);
  // Language 0 is what an entry without the fourth field gets; this last line also has no newline
  // and still counts.
  EXPECT_EQ(parsed.lines[4].language, 0);
}

TEST(Manifest, ReportsTheLineOfEachMistake) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"DZQ 107", "m:1: expected TYPE ID FILE [LANGUAGE]"},
      {"\nDZQ 107 a b c", "m:2: expected TYPE ID FILE [LANGUAGE]"},
      {"D-Q 1 a", "m:1: bad type \"D-Q\""},
      {"0 1 a", "m:1: bad type \"0\""},
      {"DZQ 0 a", "m:1: bad id \"0\" (1..65535)"},
      {"DZQ 65536 a", "m:1: bad id \"65536\" (1..65535)"},
      {"DZQ -3 a", "m:1: bad id \"-3\" (1..65535)"},
      {"DZQ 12x a", "m:1: bad id \"12x\" (1..65535)"},
      {"DZQ 1 a 0x10000", "m:1: bad language \"0x10000\""},
      {"DZQ 1 a en", "m:1: bad language \"en\""},
  };
  // Whole messages are compared, with "m" as the manifest's name. 65536 is one past the 16-bit
  // range and must be refused, not wrapped to 0.
  for (const Case& c : cases) {
    auto parsed = modbuild::ParseManifest(c.text, "/x", "m");
    EXPECT_EQ(parsed.error, c.error) << c.text;
    EXPECT_TRUE(parsed.lines.empty());
  }
}

TEST(ModuleBuild, BuildsAModuleTheReaderOpens) {
  TempDir dir;
  dir.Write("scene.bin", "scene");
  dir.Write("blur.fx", "technique GaussianBlurH {}");
  fs::path manifest = dir.Write("manifest.txt", "DZQ 107 scene.bin\nRCDATA 202 blur.fx\n");
  for (auto format : {res::PeFormat::kPe32, res::PeFormat::kPe32Plus}) {
    auto built = modbuild::BuildModule(manifest, format);
    ASSERT_TRUE(built.error.empty()) << built.error;
    // The manifest itself comes first, then its files in manifest order: 1 + 2 = 3.
    ASSERT_EQ(built.inputs.size(), 3u);
    EXPECT_EQ(built.inputs[0], manifest);
    EXPECT_EQ(built.inputs[2], dir.Path() / "blur.fx");
    auto opened = res::PeModule::FromBytes(built.bytes);
    ASSERT_TRUE(opened.module) << opened.error;
    EXPECT_EQ(opened.module->IsPe32Plus(), format == res::PeFormat::kPe32Plus);
    EXPECT_EQ(Text(*opened.module->Find(u"dzq", 107)), "scene");
    EXPECT_EQ(Text(*opened.module->Find(res::kRtRcData, 202)), "technique GaussianBlurH {}");
  }
}

TEST(ModuleBuild, FailsOnMissingFilesAndDuplicates) {
  TempDir dir;
  dir.Write("a.bin", "a");
  auto missing = modbuild::BuildModule(dir.Write("m1.txt", "DZQ 1 a.bin\nDZQ 2 gone.bin\n"));
  EXPECT_NE(missing.error.find("m1.txt:2: cannot read"), std::string::npos) << missing.error;
  EXPECT_TRUE(missing.bytes.empty());
  auto twice = modbuild::BuildModule(dir.Write("m2.txt", "DZQ 1 a.bin\ndzq 1 a.bin\n"));
  EXPECT_NE(twice.error.find("given twice"), std::string::npos) << twice.error;
  // "." names the temporary directory itself, which exists but cannot be read as a file.
  auto folder = modbuild::BuildModule(dir.Write("m3.txt", "DZQ 1 .\n"));
  EXPECT_NE(folder.error.find("cannot read"), std::string::npos) << folder.error;
  auto no_manifest = modbuild::BuildModule(dir.Path() / "none.txt");
  EXPECT_NE(no_manifest.error.find("cannot read the manifest"), std::string::npos);
}

TEST(ModuleBuild, DependencyFileListsEveryInput) {
  EXPECT_EQ(modbuild::DependencyFile("/b/common res.dll", {"/s/manifest.txt", "/s/a$b.bmp"}),
            "/b/common\\ res.dll: \\\n  /s/manifest.txt \\\n  /s/a$$b.bmp\n");
}

}  // namespace
