// The particle texts' records in the record table of the particle systems:
// each written out by hand (every text value distinct, so a field read out
// of its place shows) over the static object's block and the newest
// particle-system block, read through the class registry, written back
// byte for byte, every cut failing.
#include <gtest/gtest.h>

#include <string>

#include "objects/objects_classes.h"
#include "objects/text/particle_text.h"
#include "tests/objects/singles/singles_test_util.h"

namespace {

// Built once on first use and shared by the records of all three rows. ExpectStaticText repeats
// its title, speed and name as literals, so a value changed here has to change there too.
const ZQ_StaticText& Base() {
  static const ZQ_StaticText values = [] {
    ZQ_StaticText s;
    s.Appearance().TextureName().Store(u"title");
    s.Speed().SetValue(120u);
    s.SetName(u"text");
    return s;
  }();
  return values;
}

// "ZQ_StaticText" with every value its own, then the blocks below it.
Bytes& StaticTextRecord(Bytes& b) {
  // Each call appends to b, so the order of the calls is the order of the fields in the record.
  b.Header(u"ZQ_StaticText", 1).Str(u"Hello").Str(u"Tahoma").U32(24).I32(700).I32(1).U32(0x00112233);
  b.I32(-1).I32(-2).I32(-3).U32(0x00445566).U32(5).U32(6).I32(-7).U32(0x00778899).U32(9);
  b.I32(1).U32(0x000000FF).U32(40).U32(4).U32(90);  // shadow, colour, transparency, distance, angle
  b.U32(0x00AABBCC).U32(10).U32(0x00DDEEFF).U32(20).U32(11).U32(12);
  // 225 and 1 come back as the turn speed and the reverse flag in ExpectStaticText.
  return singles_test::StaticObjectBlock(b, 225, 1, Base());
}

// Takes the base class, so the rows of the scrolling text and the link run the same checks on the
// block below their own field. The string in at goes into the failure messages to tell which
// reading failed.
void ExpectStaticText(const ZQ_StaticText& s, const std::string& at) {
  const TextParams& p = s.TextParameters();
  EXPECT_EQ(p.text.Value(), u"Hello") << at;
  EXPECT_EQ(p.font.face.Value(), u"Tahoma") << at;
  EXPECT_EQ(p.font.size.Value(), 24u) << at;
  EXPECT_EQ(p.font.weight.Value(), 700) << at;
  EXPECT_EQ(p.font.flag.Value(), 1) << at;
  EXPECT_EQ(p.font.colour.Value(), 0x00112233u) << at;
  EXPECT_EQ(p.style1.Value(), -1) << at;
  EXPECT_EQ(p.style2.Value(), -2) << at;
  EXPECT_EQ(p.style3.Value(), -3) << at;
  EXPECT_EQ(p.styleColour1.Value(), 0x00445566u) << at;
  EXPECT_EQ(p.style5.Value(), 5u) << at;
  EXPECT_EQ(p.style6.Value(), 6u) << at;
  EXPECT_EQ(p.style7.Value(), -7) << at;
  EXPECT_EQ(p.styleColour2.Value(), 0x00778899u) << at;
  EXPECT_EQ(p.style9.Value(), 9u) << at;
  EXPECT_EQ(s.Shadow().Value(), 1) << at;
  EXPECT_EQ(s.ShadowColour().Color().Value(), 0x000000FFu) << at;
  // The record holds a transparency in percent and the alpha byte is derived from it: 40 gives 255
  // * 60 / 100 = 153.
  EXPECT_EQ(s.ShadowColour().Alpha(), 153) << at << ": told";
  EXPECT_EQ(s.ShadowDistance().Value(), 4u) << at;
  EXPECT_EQ(s.ShadowDirection().Value(), 90u) << at;
  EXPECT_NEAR(s.ShadowDirection().Direction().y, 1.0f, 1e-6f) << at << ": the direction follows";
  EXPECT_EQ(s.SecondColour().Color().Value(), 0x00AABBCCu) << at;
  // A transparency of 10 gives 229.5, and the fraction is cut off, not rounded up.
  EXPECT_EQ(s.SecondColour().Alpha(), 229) << at << ": told";
  EXPECT_EQ(s.ThirdColour().Color().Value(), 0x00DDEEFFu) << at;
  EXPECT_EQ(s.ThirdColour().Alpha(), 204) << at << ": told";
  EXPECT_EQ(s.FirstExtra().Value(), 11u) << at;
  EXPECT_EQ(s.SecondExtra().Value(), 12u) << at;
  EXPECT_EQ(s.TurnSpeed().Value(), 225u) << at;
  EXPECT_EQ(s.Reverse().Value(), 1) << at;
  singles_test::ExpectBlockCorners(s, at);
  EXPECT_EQ(s.Appearance().TextureName().Value(), u"title") << at;
  EXPECT_EQ(s.Speed().Value(), 120u) << at;
  EXPECT_EQ(s.Name(), u"text") << at;
}

template <class T>
const T& As(const ZQ_ABObj_Constructor& o) {
  // Casting to a reference throws std::bad_cast when the record was read as another class, so a
  // wrong type ends the test instead of giving a null pointer.
  return dynamic_cast<const T&>(o);
}

TEST(ParticleTextRecords, EachTextReadsWritesBackAndEveryCutFails) {
  // The rows are read by class name, so the classes have to be registered first.
  RegisterObjectsClasses();
  Bytes text;
  StaticTextRecord(text);
  Bytes scrolling;
  // A derived text's record begins with its own header and field, and the whole static text
  // record, header included, follows in the same buffer.
  StaticTextRecord(scrolling.Header(u"ZQ_ScrollingTex", 1).I32(3));
  Bytes link;
  StaticTextRecord(link.Header(u"ZQ_TextLink", 1).U32(77));
  const RecordRow rows[] = {
      {"ZQ_StaticText 1", text,
       [](const ZQ_ABObj_Constructor& o, const std::string& at) { ExpectStaticText(As<ZQ_StaticText>(o), at); }, true},
      {"ZQ_ScrollingTex 1", scrolling,
       [](const ZQ_ABObj_Constructor& o, const std::string& at) {
         EXPECT_EQ(As<ZQ_ScrollingTex>(o).Mode().Value(), 3) << at;
         ExpectStaticText(As<ZQ_ScrollingTex>(o), at);
       },
       true},
      {"ZQ_TextLink 1", link,
       [](const ZQ_ABObj_Constructor& o, const std::string& at) {
         EXPECT_EQ(As<ZQ_TextLink>(o).LinkValue().Value(), 77u) << at;
         ExpectStaticText(As<ZQ_TextLink>(o), at);
       },
       true},
  };
  for (const RecordRow& row : rows) ExpectRecordRow(row);
}

}  // namespace
