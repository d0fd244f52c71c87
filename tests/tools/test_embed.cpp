/*
 * Checks both ends of resource embedding: generated tables linked into the test and looked up at
 * run time, and the text the generator writes for small inputs made here. The table tests go
 * through res::FindProgramResource and compare what it returns with the fixture files on disk. The
 * source tests call embed::GenerateSource directly and search its text, so a change to the layout
 * of the generated entries has to be made here too.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "platform/res/program_resources.h"
#include "tools/embed/embed_source.h"
#include "tools/modbuild/manifest.h"

namespace {

std::vector<uint8_t> Fixture(const char* name) {
  std::vector<uint8_t> bytes;
  // A failed read is recorded without stopping the test, and the caller then compares against
  // whatever is in bytes.
  EXPECT_TRUE(modbuild::ReadFile(std::filesystem::path(DP_SOURCE_DIR) / "tests/tools/fixtures" / name, bytes)) << name;
  return bytes;
}

// Copies the view into a vector because std::span has no operator==.
std::vector<uint8_t> Bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// dp_embed_test_table is built with dp_embed_resources from the fixtures, so
// this checks the tool, the generated code and the lookup together.
TEST(EmbeddedTable, HoldsTheFilesBytesExactly) {
  auto all = res::FindProgramResource(u"DZQ", 901);
  ASSERT_TRUE(all);
  EXPECT_EQ(Bytes(*all), Fixture("all_bytes.bin"));
  // Matches the alignas(8) the generator puts on each data array, so a reader may view the bytes
  // as wider types.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(all->data()) % 8, 0u);
  auto effect = res::FindProgramResource(res::kRtRcData, 901);
  ASSERT_TRUE(effect);
  EXPECT_EQ(Bytes(*effect), Fixture("effect.txt"));
  auto empty = res::FindProgramResource(u"DZQ", 902);  // written as "dzq"
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // Id 902 exists under DZQ only: the type is part of the key, so the same id under another type
  // finds nothing.
  EXPECT_FALSE(res::FindProgramResource(res::kRtRcData, 902));
  EXPECT_FALSE(res::FindProgramResource(u"DZQ", 107));
}

// The second table of dp_embed_test_table comes from a manifest with languages.
TEST(EmbeddedTable, AManifestGivesEachEntryItsLanguage) {
  auto english = res::FindProgramResource(6, 905, 1033);
  ASSERT_TRUE(english);
  EXPECT_EQ(Bytes(*english), Fixture("effect.txt"));
  auto german = res::FindProgramResource(6, 905, 0x407);
  ASSERT_TRUE(german);
  EXPECT_EQ(Bytes(*german), Fixture("all_bytes.bin"));
  // Both 905 entries carry a language, and a lookup without one does not fall back to either of
  // them.
  EXPECT_FALSE(res::FindProgramResource(6, 905));
  EXPECT_TRUE(res::FindProgramResource(res::kRtRcData, 906, 0));
}

TEST(EmbedSource, EscapesEveryByteSoItReadsBack) {
  EXPECT_EQ(embed::EscapeBytes({'a', '"', '\\', '?', '?', '=', 0, '1', 2, 0xFF, '\n', ' '}),
            "a\\042\\134\\077\\077=\\0001\\002\\377\\012 ");
}

TEST(EmbedSource, GeneratesOneRegisteredTable) {
  auto source = embed::GenerateSource({{u"DZQ", 107, {'h', 'i'}}, {res::kRtRcData, 5, {}}});
  ASSERT_TRUE(source.error.empty());
  const std::string& s = source.text;
  // A named type is written as its UTF-16 code units (D is 68, Z 90, Q 81) with number 0; a
  // numeric type has a null name and its number.
  EXPECT_NE(s.find("const char16_t kType0[] = {68, 90, 81, 0};"), std::string::npos) << s;
  EXPECT_NE(s.find("alignas(8) const unsigned char kData0[] =\n    \"hi\";"), std::string::npos) << s;
  EXPECT_NE(s.find("{kType0, 0, 107, kData0, 2},"), std::string::npos) << s;
  EXPECT_NE(s.find("{nullptr, 10, 5, kData1, 0},"), std::string::npos) << s;
  EXPECT_NE(s.find("const res::ProgramResourceRegistration kRegistration(kEntries);"), std::string::npos);

  // Long data is cut into lines without splitting an escape.
  std::vector<uint8_t> long_data(500, 0xAB);
  // 0xAB is written \253, so a line ending in \25 before its quote would be a split escape.
  auto wrapped = embed::GenerateSource({{u"DZQ", 1, long_data}}).text;
  size_t longest = 0, start = 0;
  for (size_t nl; (nl = wrapped.find('\n', start)) != std::string::npos; start = nl + 1)
    longest = std::max(longest, nl - start);
  EXPECT_LE(longest, 90u);
  EXPECT_EQ(wrapped.find("\\25\"") , std::string::npos);

  auto none = embed::GenerateSource({});
  EXPECT_TRUE(none.error.empty());
  EXPECT_EQ(none.text.find("kEntries"), std::string::npos);
}

TEST(EmbedSource, RefusesTheSameKeyTwice) {
  // Type names compare without case, so DZQ and dzq with one id collide.
  auto source = embed::GenerateSource({{u"DZQ", 107, {}}, {u"dzq", 107, {}}});
  EXPECT_TRUE(source.text.empty());
  EXPECT_NE(source.error.find("given twice"), std::string::npos);
  EXPECT_TRUE(embed::GenerateSource({{u"DZQ", 107, {}}, {res::kRtRcData, 107, {}}}).error.empty());
  // One key in two languages is two resources; the language is written when given.
  auto languages = embed::GenerateSource({{6, 19, {'a'}, 1033}, {6, 19, {'b'}, 1031}});
  EXPECT_TRUE(languages.error.empty());
  EXPECT_NE(languages.text.find("{nullptr, 6, 19, kData0, 1, 1033},"), std::string::npos) << languages.text;
  EXPECT_NE(embed::GenerateSource({{6, 19, {}, 1033}, {6, 19, {}, 1033}}).error.find("language 1033 given twice"),
            std::string::npos);
}

}  // namespace
