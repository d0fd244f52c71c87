// The records of the rain on glass and the ray of light, their only
// versions, from bytes written out by hand: each read through the class
// registry, checked, written back byte for byte and read again equal, and
// every cut of it failing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "particles/systems/rain_on_glass.h"
#include "particles/systems/ray_of_light.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// Built once and handed out by reference, these values go into the base block of each handwritten
// record. They are set apart from the derived fields so that ExpectBase can show the base part was
// read from its own place.
const TPX_ParticleSystemCtrl& Base() {
  static const TestPointSystem values = [] {
    TestPointSystem s;
    s.Appearance().Size().Store(12u);
    s.Speed().SetValue(80u);
    s.SetName(u"pane");
    return s;
  }();
  return values;
}

// The numbers repeat those in Base(), so change both together.
void ExpectBase(const TPX_ParticleSystemCtrl& s, const std::string& at) {
  EXPECT_EQ(s.Appearance().Size().Value(), 12u) << at;
  EXPECT_EQ(s.Speed().Value(), 80u) << at;
  EXPECT_EQ(s.Name(), u"pane") << at;
}

// Corners (x0, y0) left top .. (x1, y1) right bottom, z 0.
Bytes& Quad(Bytes& b, float x0, float y0, float x1, float y1) {
  // Returns the same buffer so that the caller can chain the fields that follow the twelve floats.
  return b.F32(x0).F32(y0).F32(0).F32(x0).F32(y1).F32(0).F32(x1).F32(y0).F32(0).F32(x1).F32(y1).F32(0);
}

// Compares exactly, which works because the corners are stored as floats and read without
// arithmetic.
void ExpectQuad(const MediaQuad& q, float x0, float y0, float x1, float y1, const std::string& at) {
  EXPECT_EQ(q.Corner(0).Value(), math::Vec3(x0, y0, 0)) << at;
  EXPECT_EQ(q.Corner(1).Value(), math::Vec3(x0, y1, 0)) << at;
  EXPECT_EQ(q.Corner(2).Value(), math::Vec3(x1, y0, 0)) << at;
  EXPECT_EQ(q.Corner(3).Value(), math::Vec3(x1, y1, 0)) << at;
}

// The cast is to a reference, so a registry that built another class ends in std::bad_cast instead
// of a null pointer.
template <class T>
const T& As(const ZQ_ABObj_Constructor& o) {
  return dynamic_cast<const T&>(o);
}

RecordRow RainRow() {
  Bytes b;
  // The header and the rate are appended while Quad's argument is evaluated, then the corners,
  // then run speed and direction. That nesting is what sets the order of the bytes.
  Quad(b.Header(u"ZQ_RainOnGlass", 1).U32(150), 10, 20, 310, 200).U32(250).U32(630);
  return {"rain on glass 1", NewestBaseBlock(b, Base()),
          [](const ZQ_ABObj_Constructor& o, const std::string& at) {
            const auto& r = As<ZQ_RainOnGlass>(o);
            // A stored rate of 150 means 30 drops a second, five units to one. Result() is checked
            // rather than Value() to show that reading also refreshes the derived number.
            EXPECT_FLOAT_EQ(r.Counter().Rate().Result(), 30.0f) << at << ": told";
            ExpectQuad(r.Glass().Rect(), 10, 20, 310, 200, at);
            EXPECT_FLOAT_EQ(r.RunSpeed().Result(), 250.0f) << at << ": told";
            EXPECT_EQ(r.RunDirection().Value(), 630u) << at << ": stored as it was";
            // 630 reads as 270, straight down: the vectors follow the record.
            EXPECT_NEAR(r.RunVector().x, 0.0f, 1e-6f) << at;
            // y grows downwards, so down is +1. The tolerance allows for a sine and cosine that
            // miss 0 and 1 by a rounding error.
            EXPECT_NEAR(r.RunVector().y, 1.0f, 1e-6f) << at;
            ExpectBase(r, at);
          },
          true};
}

// Everything after the corners, kept apart so that the row with damaged corners can share it.
Bytes& RayFields(Bytes& b) {
  b.U32(7);                                    // rays
  b.U32(25).U32(10).U32(30).U32(20).U32(100).U32(30);  // lifetime, width, drift, each with its jitter
  return b.U32(20).U32(10).U32(20).U32(40).I32(-3);    // widening, fades, edge fade, the int
}

RecordRow RayRow() {
  Bytes b;
  RayFields(Quad(b.Header(u"ZQ_RayOfLight", 1), 100, 50, 900, 450));
  return {"ray of light 1", NewestBaseBlock(b, Base()),
          [](const ZQ_ABObj_Constructor& o, const std::string& at) {
            const auto& r = As<ZQ_RayOfLight>(o);
            ExpectQuad(r.Quad(), 100, 50, 900, 450, at);
            EXPECT_EQ(r.RayCount().Value(), 7u) << at;
            // Every value told: the results follow.
            EXPECT_FLOAT_EQ(r.Lifetime().Result(), 2.5f) << at;
            // A jitter is stored as a percentage and results in what is left of one: 10 gives 0.9,
            // and below 20 gives 0.8 and 30 gives 0.7.
            EXPECT_FLOAT_EQ(r.Lifetime().Jitter().Result(), 0.9f) << at;
            EXPECT_FLOAT_EQ(r.Width().Result(), 30.0f) << at;
            EXPECT_FLOAT_EQ(r.Width().Jitter().Result(), 0.8f) << at;
            // 100 stored units are 0.02 of the quad's width a second.
            EXPECT_FLOAT_EQ(r.Drift().Result(), 0.02f) << at;
            EXPECT_FLOAT_EQ(r.Drift().Jitter().Result(), 0.7f) << at;
            // The widening results in a factor, not an addition: 20 stored makes the bottom twice
            // as wide as the top.
            EXPECT_FLOAT_EQ(r.Widening().Result(), 2.0f) << at;
            EXPECT_FLOAT_EQ(r.TopFade().Result(), 0.1f) << at;
            EXPECT_FLOAT_EQ(r.BottomFade().Result(), 0.2f) << at;
            // Unlike the top and bottom fades, which are plain percentages, the edge fade counts
            // in two hundredths: 40 gives 0.2, where the bottom's 20 gives the same.
            EXPECT_FLOAT_EQ(r.EdgeFade().Result(), 0.2f) << at;
            // A negative value shows that the field is read as signed.
            EXPECT_EQ(r.IntValue().Value(), -3) << at;
            ExpectBase(r, at);
          },
          true};
}

// Corners that are no numbers become 0.
RecordRow DamagedRayRow() {
  Bytes b;
  b.Header(u"ZQ_RayOfLight", 1);
  // x is a NaN, y is infinity and z is a sound number that differs per corner. Corner 2 must come
  // back as (0, 0, 2): the bad components are replaced one by one and the good one stays.
  for (int i = 0; i < 4; ++i) b.U32(0x7FC00000).U32(0x7F800000).F32(float(i));
  return {"ray of light 1, corners not numbers", NewestBaseBlock(RayFields(b), Base()),
          [](const ZQ_ABObj_Constructor& o, const std::string& at) {
            const auto& r = As<ZQ_RayOfLight>(o);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(r.Quad().Corner(i).Value(), math::Vec3(0, 0, float(i))) << at;
          }};
}

TEST(RainRayRecords, EachReadsWritesBackByteForByteAndReadsBackEqual) {
  for (const RecordRow& row : {RainRow(), RayRow(), DamagedRayRow()}) ExpectRecordRow(row);
}

// Values set in code come back from the record written of them.
TEST(RainRayRecords, ValuesSetInCodeComeBack) {
  ZQ_RainOnGlass rain;
  rain.Counter().Rate().SetValue(77u);
  // 40 by 30 about (20, 15) puts the corners at (0, 0) and (40, 30), which the check below
  // expects.
  rain.Glass().Rect().SetCentered(40, 30, math::Vec3(20, 15, 0));
  rain.RunSpeed().SetValue(5u);
  rain.RunDirection().SetValue(200u);
  ZQ_RayOfLight ray;
  ray.RayCount().Store(9u);
  ray.EdgeFade().SetValue(3u);
  ray.Drift().Jitter().SetValue(60u);
  // These bytes come from the writer itself, so this test shows that reader and writer agree with
  // each other. The handwritten rows above are what pins the layout.
  Bytes rainBytes, rayBytes;
  rainBytes.Raw(WrittenRecord(rain));
  rayBytes.Raw(WrittenRecord(ray));
  ExpectRecordRow({"rain set in code", rainBytes,
                   [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                     const auto& r = As<ZQ_RainOnGlass>(o);
                     EXPECT_EQ(r.Counter().Rate().Value(), 77u) << at;
                     ExpectQuad(r.Glass().Rect(), 0, 0, 40, 30, at);
                     EXPECT_EQ(r.RunSpeed().Value(), 5u) << at;
                     EXPECT_EQ(r.RunDirection().Value(), 200u) << at;
                   },
                   true});
  ExpectRecordRow({"rays set in code", rayBytes,
                   [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                     const auto& r = As<ZQ_RayOfLight>(o);
                     EXPECT_EQ(r.RayCount().Value(), 9u) << at;
                     EXPECT_EQ(r.EdgeFade().Value(), 3u) << at;
                     // A jitter is nested inside its value, so this checks that the inner field is
                     // written as well as the outer one.
                     EXPECT_EQ(r.Drift().Jitter().Value(), 60u) << at;
                   },
                   true});
}

}  // namespace
