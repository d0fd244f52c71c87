// The text constructors' records: each class read field by field from the
// authoring tool's layout and written back byte for byte, the older static
// text with the random time line its lengths describe (or none), without a
// key, or on a one-quad block without a size, the scrolling text without
// its text size, and every cut of every fixture failing the opening.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "document/class_registry.h"
#include "objects/objects_classes.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/text/text_test_util.h"

namespace {

using text_test::StaticTextRecord;
using text_test::TextFields;

// The reader finds classes by the name in the record, so both sets are registered before a test
// reads anything.
struct TextRecords : ::testing::Test {
  TextRecords() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }
};

template <class T>
std::unique_ptr<T> ReadAs(const Bytes& b) {
  // Reads one object through the class registry. Bytes left over mean that a field was skipped or
  // the record is too long, even if the values look right.
  FixtureReader r(b);
  std::unique_ptr<ZQ_ABObj_Constructor> read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  if (!read) {
    ADD_FAILURE() << "nothing read";
    return nullptr;
  }
  // Demands exactly T. The cast below would also accept a class derived from it, such as a
  // scrolling text where a static one is expected.
  EXPECT_EQ(typeid(*read), typeid(T));
  return std::unique_ptr<T>(dynamic_cast<T*>(read.release()));
}

// Comparing the whole record also covers the fields that a test does not check one by one.
void ExpectWrittenBack(const ZQ_ABObj_Constructor& object, const Bytes& b) {
  RoundTrip trip;
  object.Save(trip.writer);
  EXPECT_EQ(trip.out.Bytes(), b.Data()) << "written back byte for byte";
}

TEST_F(TextRecords, TheStaticTextOfTheNewestVersion) {
  Bytes b;
  StaticTextRecord(b);
  auto text = ReadAs<ZQ_StaticTextConstructor>(b);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->FirstSetting().Value(), 4);
  EXPECT_EQ(text->SecondSetting().Value(), 5);
  EXPECT_EQ(text->Text().Value(), u"Hello");
  EXPECT_EQ(text->Font().Value(), (FontData{24, 400, 1, u"Tahoma"}));
  EXPECT_EQ(text->TextKey().guid.ToString(), text_test::kKeyText);
  EXPECT_EQ(text->TextKey().name, u"title");
  EXPECT_FALSE(text->TextKey().created);
  EXPECT_EQ(text->Centre().Value(), math::Vec3(200, 100, 0));
  EXPECT_EQ(text->Height().Value(), 40u);
  EXPECT_EQ(text->Width().Value(), 300u);
  EXPECT_TRUE(text->EffectLink().Name().empty());
  EXPECT_EQ(text->SpriteCount().Value(), 1u);
  EXPECT_EQ(typeid(*text->Timing().Current()), typeid(TPX_ContinuesTimeLine)) << "the record's line";
  ExpectWrittenBack(*text, b);
  ExpectEveryTruncationFails(b);
}

// Version 1 with fades of 1.5 and 2.5 s, `on` ms on and 3 s off.
Bytes OldestStaticText(uint32_t on) {
  TextFields f;
  f.version = 1;
  f.fadeIn = 1500;
  f.fadeOut = 2500;
  f.on = on;
  f.off = 3000;
  Bytes b;
  return StaticTextRecord(b, f);
}

TEST_F(TextRecords, TheOldestStaticTextPlaysOnTheRandomLineOfItsLengths) {
  const Bytes b = OldestStaticText(10000);
  auto text = ReadAs<ZQ_StaticTextConstructor>(b);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text().Value(), u"Hello");
  EXPECT_TRUE(text->TextKey().created) << "no key stored: the new one stays";
  EXPECT_EQ(text->Timing().Kind().Value(), 0) << "the kind as read";
  // The line is made from the lengths in the record, while the stored kind stays 0; the new line
  // takes slot 0, as the next checks show.
  const auto* line = dynamic_cast<const TPX_RandomTimeLine*>(text->Timing().Current());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(text->Timing().Stored(0).Get(), line);
  // The line counts in hundredths of a second, so 3000 ms become 300. Low and high are equal,
  // which leaves the random line nothing to choose: it keeps to the old fixed lengths.
  EXPECT_EQ(line->OffRange().Low().Value(), 300u);
  EXPECT_EQ(line->OffRange().High().Value(), 300u);
  EXPECT_EQ(line->OnRange().Low().Value(), 1000u);
  EXPECT_EQ(line->OnRange().High().Value(), 1000u);
  EXPECT_EQ(line->FadeIn().Value(), 150u);
  EXPECT_EQ(line->FadeOut().Value(), 250u);
  EXPECT_FLOAT_EQ(line->FadeIn().Result(), 1.5f) << "told: the seconds follow";
  ExpectEveryTruncationFails(b);

  // Without the random line's class nothing is made: the record's line stays.
  auto& registry = TimeLineReaderRegistry();
  // The registry is shared by all tests. The entry is put back right after the reading and before
  // the next ASSERT, because a failed ASSERT leaves the test at once and would keep the class
  // missing for the tests that follow.
  const auto* entry = registry.Find(TPX_RandomTimeLine::kClassName);
  registry.Insert(TPX_RandomTimeLine::kClassName, nullptr);
  auto unregistered = ReadAs<ZQ_StaticTextConstructor>(b);
  registry.Insert(TPX_RandomTimeLine::kClassName, entry);
  ASSERT_TRUE(unregistered);
  EXPECT_EQ(typeid(*unregistered->Timing().Current()), typeid(TPX_ContinuesTimeLine));
}

TEST_F(TextRecords, AnOldStaticTextWithoutAnOnLengthKeepsItsLine) {
  // An on length of 0 gives no random line, though the fades and the off length are still in the
  // record.
  const Bytes b = OldestStaticText(0);
  auto text = ReadAs<ZQ_StaticTextConstructor>(b);
  ASSERT_TRUE(text);
  EXPECT_EQ(typeid(*text->Timing().Current()), typeid(TPX_ContinuesTimeLine));
  ExpectEveryTruncationFails(b);
}

TEST_F(TextRecords, AStaticTextWithoutAKeyShowsNoPicture) {
  TextFields f;
  // Version 2 has neither the key nor the lengths turned into a random line: the text keeps the
  // new key it was built with and the line of its record.
  f.version = 2;
  Bytes b;
  StaticTextRecord(b, f);
  auto text = ReadAs<ZQ_StaticTextConstructor>(b);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->TextKey().created);
  EXPECT_TRUE(text->TextKey().name.empty());
  EXPECT_EQ(typeid(*text->Timing().Current()), typeid(TPX_ContinuesTimeLine));
  ExpectEveryTruncationFails(b);

  // The document's pictures are under other keys: nothing to draw.
  gfx::RecordingDevice device{1920, 1080};
  sprite_test::SpriteScope scope(&device);
  text_test::CarryTextEffect(scope.manager);
  // A picture is there, but under the key of the newest fixture; the text's own new key must not
  // find it.
  scope.manager.GetGuidTexture(*plat::Guid::Parse(text_test::kKeyText)) = text_test::TextPicture(device);
  ZQ_2D_Light layer;
  auto obj = sprite_test::MakeObj<ZQ_FXObj>(*text);
  obj->Update(0.1);
  device.ClearRecords();
  obj->Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
}

TEST_F(TextRecords, AOneQuadBlockWithoutASizeLeavesTheQuadWithout) {
  TextFields f;
  // This sets the version of the block below, not of the text: the centre is still read, but
  // height and width stay 0.
  f.statVersion = 1;
  Bytes b;
  StaticTextRecord(b, f);
  auto text = ReadAs<ZQ_StaticTextConstructor>(b);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Centre().Value(), math::Vec3(200, 100, 0));
  EXPECT_EQ(text->Height().Value(), 0u);
  EXPECT_EQ(text->Width().Value(), 0u);
  ExpectEveryTruncationFails(b);
}

Bytes ScrollingRecord(uint32_t version) {
  Bytes b;
  b.Header(u"ZQ_ScrollingTextConstructor", version).U32(12).I32(2);
  // Version 2 adds the text's size, height before width, between the mode and the static text's
  // block.
  if (version >= 2) b.F32(20.0f).F32(150.0f);
  return StaticTextRecord(b);
}

TEST_F(TextRecords, TheScrollingTextOfEitherVersion) {
  {
    const Bytes b = ScrollingRecord(2);
    auto text = ReadAs<ZQ_ScrollingTextConstructor>(b);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Period().Value(), 12u);
    EXPECT_EQ(text->Mode().Value(), 2);
    EXPECT_EQ(text->TextHeight(), 20.0f);
    EXPECT_EQ(text->TextWidth(), 150.0f);
    EXPECT_EQ(text->Text().Value(), u"Hello") << "the static block below";
    EXPECT_EQ(text->Width().Value(), 300u);
    // The offsets are not in the record. A text that was read starts like a new one, at 1/3 and 0.
    EXPECT_FLOAT_EQ(text->UOffset(), 1.0f / 3.0f);
    EXPECT_EQ(text->VOffset(), 0.0f);
    ExpectWrittenBack(*text, b);
    ExpectEveryTruncationFails(b);
  }
  {
    // No text size: the box shows the picture once whatever its size.
    const Bytes b = ScrollingRecord(1);
    auto text = ReadAs<ZQ_ScrollingTextConstructor>(b);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->TextHeight(), 0.0f);
    EXPECT_EQ(text->TextWidth(), 0.0f);
    SpriteParticle sprite;
    // The box is 300 x 40 and the text size 0 x 0, so the ratio cannot be formed and both ends
    // stay at 1.
    text->UpdateSprite(sprite);
    EXPECT_EQ(sprite.uEnd, 1.0f);
    EXPECT_EQ(sprite.vEnd, 1.0f);
    ExpectEveryTruncationFails(b);
  }
}

TEST_F(TextRecords, TheTextLink) {
  Bytes b;
  // The link value comes first, then the complete static text record with its own header.
  b.Header(u"ZQ_TextLinkConstructor", 1).U32(77);
  StaticTextRecord(b);
  auto link = ReadAs<ZQ_TextLinkConstructor>(b);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->LinkValue().Value(), 77u);
  EXPECT_EQ(link->Text().Value(), u"Hello");
  EXPECT_EQ(link->TextKey().name, u"title");
  ExpectWrittenBack(*link, b);
  ExpectEveryTruncationFails(b);
}

TEST_F(TextRecords, ANewTextIsRedOnEffectModeOneWithANewKey) {
  // Two objects, because a fresh key can only be told from a fixed one by comparing two of them.
  const ZQ_StaticTextConstructor a, b;
  // Red is in the lowest byte of this colour, unlike the vertex colour 0xFFFF0000 of a drawn text.
  EXPECT_EQ(a.Color().Value(), 0x0000FFu);
  EXPECT_EQ(a.Timing().Effect().Value(), 1);
  EXPECT_EQ(a.Timing().Flags() & 1u, 1u);
  EXPECT_EQ(a.Depth().Value(), 100u) << "the depth left alone";
  EXPECT_TRUE(a.TextKey().created);
  EXPECT_TRUE(a.TextKey().name.empty());
  EXPECT_NE(a.TextKey().guid, b.TextKey().guid);
  EXPECT_EQ(a.Font().Value(), FontData{});
}

}  // namespace
