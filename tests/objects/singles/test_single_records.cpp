// The static object's record in the record table of the particle systems:
// written out by hand over the newest particle-system block, read through
// the class registry, written back byte for byte, every cut failing; a
// corner that is not a number reads as 0.
#include <gtest/gtest.h>

#include <string>

#include "objects/objects_classes.h"
#include "objects/singles/static_object.h"
#include "tests/objects/singles/singles_test_util.h"

namespace {

// The base block's values.
const TPX_StaticObject& Base() {
  static const TPX_StaticObject values = [] {
    TPX_StaticObject s;
    s.Appearance().Size().Store(24u);
    s.Appearance().Colour().Color().Store(0x00336699u);
    s.Speed().SetValue(80u);
    s.SetName(u"standing");
    return s;
  }();
  return values;
}

void ExpectBase(const TPX_ParticleSystemCtrl& s, const std::string& at) {
  EXPECT_EQ(s.Appearance().Size().Value(), 24u) << at;
  EXPECT_EQ(s.Appearance().Colour().Color().Value(), 0x00336699u) << at;
  EXPECT_EQ(s.Speed().Value(), 80u) << at;
  EXPECT_EQ(s.Name(), u"standing") << at;
}

TEST(SingleRecords, TheStaticObjectReadsWritesBackAndEveryCutFails) {
  RegisterObjectsClasses();
  Bytes whole;
  singles_test::StaticObjectBlock(whole, 225, -3, Base());
  ExpectRecordRow({"TPX_StaticObject 1", whole,
                   [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                     const auto& s = dynamic_cast<const TPX_StaticObject&>(o);
                     EXPECT_EQ(s.TurnSpeed().Value(), 225u) << at;
                     EXPECT_EQ(s.Reverse().Value(), -3) << at;
                     EXPECT_FLOAT_EQ(TPX_StaticObject(s).TurnSpeed().Result(), 90.0f) << at << ": the copy's factor";
                     EXPECT_EQ(s.Angle(), 0.0f) << at;
                     singles_test::ExpectBlockCorners(s, at);
                     ExpectBase(s, at);
                   },
                   true});

  // Corners whose coordinates are not numbers.
  Bytes damaged;
  damaged.Header(u"TPX_StaticObject", 1).U32(1).I32(0).Header(u"TPX_SingleParticle", 1);
  for (uint32_t bits : {0x7FC00000u, 0x7F800000u, 0xFF800000u}) damaged.U32(bits);
  for (int i = 0; i < 9; ++i) damaged.F32(7.0f);
  ExpectRecordRow({"TPX_StaticObject 1, corner 0 not a number", NewestBaseBlock(damaged, Base()),
                   [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                     const auto& s = dynamic_cast<const TPX_StaticObject&>(o);
                     EXPECT_EQ(s.Quad().Corner(0).Value(), math::Vec3()) << at;
                     EXPECT_EQ(s.Quad().Corner(3).Value(), math::Vec3(7, 7, 7)) << at;
                   }});
}

}  // namespace
