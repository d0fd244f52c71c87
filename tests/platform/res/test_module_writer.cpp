/*
 * Checks WriteResourceModule by handing the bytes it builds to PeModule::FromBytes and asserting
 * on what the reader reports, so writer and reader are tested against each other. Sample() is the
 * shared input of the round-trip, truncation and layout tests; the duplicate and binary tests
 * bring their own lists. The parameterised tests run once for PE32 and once for PE32+, while the
 * plain ones rely on the writer's default format.
 */
#include <gtest/gtest.h>

#include "platform/res/module_writer.h"
#include "platform/res/pe_module.h"

namespace {

using res::ModuleResource;
using res::PeFormat;
using res::PeModule;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string Text(std::span<const uint8_t> s) { return std::string(s.begin(), s.end()); }

// The order is deliberately not the stored one: id 202 comes before 7, language 0x409 before
// 0x407, and the string type "WAVE" after an id type. A writer that merely kept the input order
// would fail the round-trip test. The three spellings of "dzq" check that types are merged without
// regard to case, and the item without bytes covers the empty resource.
std::vector<ModuleResource> Sample() {
  return {
      {u"dzq", 107, 0, Bytes("scene")},
      {res::kRtRcData, 202, 0, Bytes("blur effect")},
      {u"DZQ", 110, 0x409, Bytes("picture en")},
      {u"Dzq", 110, 0x407, Bytes("picture de")},
      {res::kRtRcData, 7, 0, {}},
      {u"WAVE", u"Named", 0, Bytes("named item")},
  };
}

class ModuleWriterFormats : public testing::TestWithParam<PeFormat> {};

TEST_P(ModuleWriterFormats, RoundTripsThroughTheReader) {
  auto written = res::WriteResourceModule(Sample(), GetParam());
  ASSERT_TRUE(written.error.empty()) << written.error;
  auto opened = PeModule::FromBytes(written.bytes);
  ASSERT_TRUE(opened.module) << opened.error;
  const PeModule& m = *opened.module;
  EXPECT_EQ(m.IsPe32Plus(), GetParam() == PeFormat::kPe32Plus);

  // "dzq", "DZQ" and "Dzq" are one type, kept under its first spelling.
  EXPECT_EQ(Text(*m.Find(u"DZQ", 107)), "scene");
  EXPECT_EQ(Text(*m.Find(u"dZq", 107)), "scene");
  EXPECT_EQ(Text(*m.Find(res::kRtRcData, 202)), "blur effect");
  EXPECT_FALSE(m.Find(res::kRtRcData, 107));
  EXPECT_FALSE(m.Find(u"DZQ", 202));
  // Languages are stored ascending; the first is found without a language.
  EXPECT_EQ(Text(*m.Find(u"DZQ", 110)), "picture de");
  EXPECT_EQ(Text(*m.Find(u"DZQ", 110, 0x409)), "picture en");
  // An empty resource is still present: the lookup has to succeed and give zero bytes, unlike the
  // failed lookups above.
  auto empty = m.Find(res::kRtRcData, 7);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(Text(*m.Find(u"wave", u"NAMED")), "named item");

  // Strings before ids, ids ascending, as readers of such files expect.
  ASSERT_EQ(m.Types().size(), 3u);
  // A plain comparison of code units would put "WAVE" first, since 'W' is 0x57 and 'd' is 0x64.
  EXPECT_EQ(m.Types()[0].type.Name(), u"dzq");
  EXPECT_EQ(m.Types()[1].type.Name(), u"WAVE");
  EXPECT_EQ(m.Types()[2].type.Id(), res::kRtRcData);
  ASSERT_EQ(m.Types()[2].items.size(), 2u);
  EXPECT_EQ(m.Types()[2].items[0].name.Id(), 7);
  EXPECT_EQ(m.Types()[2].items[1].name.Id(), 202);
}

TEST_P(ModuleWriterFormats, EmptyModuleAndEveryTruncationOfAWrittenOne) {
  auto none = res::WriteResourceModule({}, GetParam());
  ASSERT_TRUE(none.error.empty());
  auto opened = PeModule::FromBytes(none.bytes);
  ASSERT_TRUE(opened.module) << opened.error;
  EXPECT_TRUE(opened.module->Types().empty());

  auto written = res::WriteResourceModule(Sample(), GetParam());
  // Each prefix is copied into a vector of its own, so a read beyond the cut leaves the buffer
  // instead of landing in the remaining bytes.
  for (size_t n = 0; n < written.bytes.size(); ++n) {
    std::vector<uint8_t> cut(written.bytes.begin(), written.bytes.begin() + n);
    EXPECT_FALSE(PeModule::FromBytes(std::move(cut)).module) << "cut at " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ModuleWriterFormats, testing::Values(PeFormat::kPe32, PeFormat::kPe32Plus));

TEST(ModuleWriter, KeepsDataAlignedAndHeadersSound) {
  auto written = res::WriteResourceModule(Sample());
  auto opened = PeModule::FromBytes(written.bytes);
  ASSERT_TRUE(opened.module);
  for (const auto& type : opened.module->Types())
    for (const auto& item : type.items)
      for (const auto& lang : item.languages)
        EXPECT_EQ((lang.data.data() - written.bytes.data()) % 8, 0) << "data is 8-byte aligned";
  EXPECT_EQ(written.bytes.size() % 0x200, 0u);
}

TEST(ModuleWriter, RefusesTheSameResourceTwice) {
  // Type, id and language together identify a resource, and the type is compared without case, so
  // these two collide. A refusal leaves the bytes empty and puts the reason in the error.
  auto result = res::WriteResourceModule({{u"DZQ", 5, 0, Bytes("a")}, {u"dzq", 5, 0, Bytes("b")}});
  EXPECT_TRUE(result.bytes.empty());
  EXPECT_NE(result.error.find("given twice"), std::string::npos) << result.error;
  // Another language of the same resource is fine.
  EXPECT_TRUE(res::WriteResourceModule({{u"DZQ", 5, 0, Bytes("a")}, {u"DZQ", 5, 1, Bytes("b")}}).error.empty());
}

TEST(ModuleWriter, KeepsBinaryDataExactly) {
  std::vector<uint8_t> all(1000);
  // 7 is odd, so any 256 consecutive bytes of this pattern take every value once. It starts 3, 10,
  // 17 and reaches zero at index 219, which would expose data treated as text.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7 + 3);
  // 65535 is the largest id that fits in 16 bits.
  auto written = res::WriteResourceModule({{u"DZQ", 1, 0, all}, {u"DZQ", 65535, 0, Bytes("last")}});
  auto opened = PeModule::FromBytes(written.bytes);
  ASSERT_TRUE(opened.module);
  auto got = opened.module->Find(u"DZQ", 1);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::vector<uint8_t>(got->begin(), got->end()), all);
  EXPECT_EQ(Text(*opened.module->Find(u"DZQ", 65535)), "last");
}

}  // namespace
