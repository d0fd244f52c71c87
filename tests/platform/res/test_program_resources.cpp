/*
 * Looks up embedded resources by type, id and language in tables that the tests register, then
 * checks which folder is reported as the module's. One table is registered at namespace scope and
 * stays for the whole run, so the lookup tests share it. Others are registered by local objects
 * and leave the search when their scope ends. The last test changes an environment variable of the
 * whole process and puts the old state back at its end.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/res/module_directory.h"
#include "platform/res/program_resources.h"

namespace {

const unsigned char kScene[] = "scene bytes";
const unsigned char kRaw[] = {0, 1, 2, 0xFF};
const unsigned char kShadow[] = "second table";

// A row names its type by string or by number, so the two rows with id 901 do not clash. Text
// sizes leave out the terminating NUL: kScene counts 12 - 1 = 11 bytes.
const res::ProgramResourceEntry kTable[] = {
    {u"DZQ", 0, 901, kScene, sizeof kScene - 1},
    {nullptr, res::kRtRcData, 901, kRaw, sizeof kRaw},
    {u"DZQ", 0, 902, kRaw, 0},
};
const res::ProgramResourceRegistration kRegistration(kTable);

std::string Text(std::span<const uint8_t> s) { return std::string(s.begin(), s.end()); }

TEST(ProgramResources, FindsRegisteredEntriesByTypeAndId) {
  EXPECT_EQ(Text(*res::FindProgramResource(u"dzq", 901)), "scene bytes");
  auto raw = res::FindProgramResource(res::kRtRcData, 901);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->size(), 4u);
  EXPECT_EQ((*raw)[3], 0xFF);
  // A row of size 0 still counts as found: the optional is set and holds an empty span, unlike the
  // unset optional for an id in no table.
  auto empty = res::FindProgramResource(u"DZQ", 902);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  EXPECT_FALSE(res::FindProgramResource(u"DZQ", 903));
  EXPECT_FALSE(res::FindProgramResource(res::kRtRcData, 902));
  EXPECT_FALSE(res::FindProgramResource(u"RCDATA", 901));  // a string type is not the id type
}

TEST(ProgramResources, FirstRegisteredTableWinsAndLeavingRemovesATable) {
  {
    const res::ProgramResourceEntry shadow[] = {{u"DZQ", 0, 901, kShadow, sizeof kShadow - 1},
                                                {u"DZQ", 0, 904, kShadow, sizeof kShadow - 1}};
    // 901 is in both tables and the earlier one answers; 904 is only in this one, so a miss in the
    // first table must not end the search.
    res::ProgramResourceRegistration later(shadow);
    EXPECT_EQ(Text(*res::FindProgramResource(u"DZQ", 901)), "scene bytes");
    EXPECT_EQ(Text(*res::FindProgramResource(u"DZQ", 904)), "second table");
  }
  EXPECT_FALSE(res::FindProgramResource(u"DZQ", 904));
}

TEST(ProgramResources, LanguagesMatchExactly) {
  static const unsigned char kEnglish[] = "en", kGerman[] = "de";
  const res::ProgramResourceEntry table[] = {{nullptr, 6, 905, kEnglish, 2, 1033}, {nullptr, 6, 905, kGerman, 2, 1031}};
  res::ProgramResourceRegistration r(table);
  EXPECT_EQ(Text(*res::FindProgramResource(6, 905, 1033)), "en");
  EXPECT_EQ(Text(*res::FindProgramResource(6, 905, 1031)), "de");
  EXPECT_FALSE(res::FindProgramResource(6, 905, 1036));
  EXPECT_FALSE(res::FindProgramResource(6, 905));  // neutral is a language of its own
  EXPECT_FALSE(res::FindProgramResource(u"DZQ", 901, 1033));
}

TEST(ModuleDirectory, IsTheExecutablesFolderUnlessTheEnvironmentSaysOtherwise) {
  const char* old = std::getenv(res::kModuleDirVariable);
  // Copied because changing the environment can invalidate the pointer getenv returned; afterwards
  // `old` is only tested for null.
  std::string saved = old ? old : "";
  ::unsetenv(res::kModuleDirVariable);
  EXPECT_EQ(res::ModuleDirectory(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
  ::setenv(res::kModuleDirVariable, "", 1);  // empty counts as unset
  EXPECT_EQ(res::ModuleDirectory(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
  ::setenv(res::kModuleDirVariable, "/opt/modules", 1);
  EXPECT_EQ(res::ModuleDirectory(), std::filesystem::path("/opt/modules"));
  if (old) ::setenv(res::kModuleDirVariable, saved.c_str(), 1);
  else ::unsetenv(res::kModuleDirVariable);
}

}  // namespace
