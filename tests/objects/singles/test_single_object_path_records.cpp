// The path object's record in the record table of the particle systems:
// written out by hand over the newest particle-system block, read through
// the class registry, written back byte for byte, every cut failing; a
// coordinate that is not a number reads as 0, and a point count beyond the
// bytes left fails.
#include <gtest/gtest.h>

#include <string>

#include "document/zq_error.h"
#include "objects/objects_classes.h"
#include "objects/singles/single_object_path.h"
#include "tests/objects/singles/singles_test_util.h"

namespace {

// The base block's values.
const TPX_SigleObjectPath& Base() {
  static const TPX_SigleObjectPath values = [] {
    TPX_SigleObjectPath s;
    s.Appearance().Size().Store(40u);
    s.Appearance().Colour().Color().Store(0x00AA5500u);
    s.Speed().SetValue(120u);
    s.SetName(u"walker");
    return s;
  }();
  return values;
}

// "TPX_SigleObjectPath" (speed, orientation) and "TPX_ParticlePathCtrl"
// with the point count; the points follow.
Bytes& Blocks(Bytes& b, uint32_t speed, int32_t orientation, uint32_t points) {
  b.Header(u"TPX_SigleObjectPath", 1).U32(speed).I32(orientation);
  return b.Header(u"TPX_ParticlePathCtrl", 1).U32(points);
}

const TPX_SigleObjectPath& Read(const ZQ_ABObj_Constructor& o) { return dynamic_cast<const TPX_SigleObjectPath&>(o); }

TEST(SingleObjectPathRecords, TheRecordReadsWritesBackAndEveryCutFails) {
  RegisterObjectsClasses();
  Bytes whole;
  Blocks(whole, 50, 1, 2).F32(100).F32(100).F32(0).F32(300).F32(100).F32(-2.5f);
  NewestBaseBlock(whole, Base());
  ExpectRecordRow({"TPX_SigleObjectPath 1", whole,
                   [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                     const TPX_SigleObjectPath& s = Read(o);
                     EXPECT_EQ(s.TravelSpeed().Value(), 50u) << at;
                     EXPECT_FLOAT_EQ(TPX_SigleObjectPath(s).TravelSpeed().Result(), 5.0f) << at << ": the copy's factor";
                     EXPECT_EQ(s.Orientation().Value(), 1) << at;
                     ASSERT_EQ(s.Path().GetPointCount(), 2) << at;
                     EXPECT_EQ(s.Path().GetPoint(0)->Value(), math::Vec3(100, 100, 0)) << at;
                     EXPECT_EQ(s.Path().GetPoint(1)->Value(), math::Vec3(300, 100, -2.5f)) << at;
                     EXPECT_EQ(s.Path().Smoothing().Value(), 0) << at << ": the polyline";
                     EXPECT_EQ(s.Appearance().Size().Value(), 40u) << at;
                     EXPECT_EQ(s.Appearance().Colour().Color().Value(), 0x00AA5500u) << at;
                     EXPECT_EQ(s.Speed().Value(), 120u) << at;
                     EXPECT_EQ(s.Name(), u"walker") << at;
                   },
                   true});

  // Coordinates that are not numbers; no point at all.
  Bytes damaged;
  Blocks(damaged, 7, -2, 1).U32(0x7FC00000u).U32(0x7F800000u).U32(0xFF800000u);
  ExpectRecordRow({"TPX_SigleObjectPath 1, a point not a number", NewestBaseBlock(damaged, Base()),
                   [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                     const TPX_SigleObjectPath& s = Read(o);
                     EXPECT_EQ(s.Orientation().Value(), -2) << at;
                     ASSERT_EQ(s.Path().GetPointCount(), 1) << at;
                     EXPECT_EQ(s.Path().GetPoint(0)->Value(), math::Vec3()) << at;
                   }});
  Bytes none;
  Blocks(none, 7, 0, 0);
  ExpectRecordRow({"TPX_SigleObjectPath 1, no point", NewestBaseBlock(none, Base()),
                   [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                     EXPECT_EQ(Read(o).Path().GetPointCount(), 0) << at;
                   }});

  // A count the bytes cannot hold fails before anything is made for it.
  Bytes hostile;
  Blocks(hostile, 7, 0, 0xFFFFFFFFu).F32(1).F32(2).F32(3);
  NewestBaseBlock(hostile, Base());
  FixtureReader f(hostile);
  EXPECT_THROW(f.ar.ReadSceneObject(), ZQ_Error);
}

}  // namespace
