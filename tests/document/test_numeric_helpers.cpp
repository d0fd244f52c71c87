#include <gtest/gtest.h>

#include <limits>

#include "document/numeric_helpers.h"
#include "platform/random.h"

namespace {

using math::Matrix;
using math::Vec3;

// Lattice and noise values worked out apart from this code (32-bit integer
// arithmetic with wrap-around, then 1 - h / 2^30), so a wrong constant or
// a wrong order of operations shows.
TEST(NumericHelpers, LatticeValues) {
  const struct {
    int32_t k;
    double value;
  } cases[] = {
      {0, -0.2817909838631749},    {1, -0.2263730512931943},  {2, 0.29363288078457117},
      {3, -0.2571851881220937},    {-1, 0.9001262886449695},  {57, 0.20434398483484983},
      {1000, 0.9561058087274432},  {-58, -0.9739830968901515},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LatticeNoise(c.k), c.value) << c.k;
}

TEST(NumericHelpers, OctaveNoise1D) {
  EXPECT_EQ(OctaveNoise1D(0, 1.5, 2.0, 0.5), 0.0);
  // One octave at x = 0 is the lattice value of 0, whatever the scale.
  for (double scale : {1.0, 3.0, 250.0}) EXPECT_DOUBLE_EQ(OctaveNoise1D(1, 0.0, scale, 0.5), -0.2817909838631749);
  const struct {
    int octaves;
    double x, scale, persistence;
    double value;
  } cases[] = {
      {1, 0.5, 1.0, 0.5, -0.25408201693519517},  // halfway between lattice 0 and 1
      {3, 1.7, 2.0, 0.5, -0.12765386322584027},
      {3, -4.3, 0.75, 0.6, 0.2027226270565733},  // negative: truncated toward zero
      {3, 62.5, 75.0, 0.5, -0.1598818209788166},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(OctaveNoise1D(c.octaves, c.x, c.scale, c.persistence), c.value, 1e-12) << c.x;
  // Negative coordinates truncate toward zero: -0.5 lies between 0 and 1 with t = -0.5.
  EXPECT_NEAR(OctaveNoise1D(1, -0.5, 1.0, 0.5), OctaveNoise1D(1, 0.5, 1.0, 0.5), 1e-12);
}

TEST(NumericHelpers, PerlinNoise2D) {
  PerlinNoise2D p{0.5, 1.0, 10.0, 0, 0};
  EXPECT_EQ(p.Sample(0.3, 0.7), 0.0);
  p.octaves = 1;
  // At a lattice point the value is the smoothed lattice value there.
  EXPECT_NEAR(p.Sample(0, 0), 0.007429826073348522, 1e-12);
  // Two octaves with an offset, between lattice points (worked out apart).
  PerlinNoise2D q{0.5, 1.0, 10.0, 2, 3};
  EXPECT_NEAR(q.Sample(0.3, 0.7), -0.2534388394080698, 1e-12);
  for (double u : {-3.7, -0.2, 0.0, 5.5})
    for (double v : {-1.1, 0.4, 9.9}) EXPECT_TRUE(std::isfinite(p.Sample(u, v)));
}

TEST(NumericHelpers, OneColourPacker) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    uint32_t colorref;
    double alpha;
    uint32_t argb;
  } cases[] = {
      {0x000000FFu, 1.0, 0xFFFF0000u},  // red in the low byte
      {0x00FF8000u, 0.5, 0x800080FFu},  // 0.5 gives 128
      {0x00123456u, 2.0, 0xFF563412u},  // clamped to 1 before scaling
      {0x00FFFFFFu, 0.0, 0x00FFFFFFu},
      {0xFF000000u, -1.0, 0x00000000u},  // the high byte is not a channel
      {0x00FFFFFFu, nan, 0x00FFFFFFu},
      {0x00FFFFFFu, -nan, 0x00FFFFFFu},
      {0x00FFFFFFu, inf, 0xFFFFFFFFu},
      {0x00FFFFFFu, -inf, 0x00FFFFFFu},
      {0x00FFFFFFu, 0.001, 0x00FFFFFFu},
      {0x00FFFFFFu, 0.003, 0x01FFFFFFu},
  };
  for (const auto& c : cases) EXPECT_EQ(ColorToArgb(c.colorref, c.alpha), c.argb) << c.alpha;

  // The opacity byte times a factor, by the same packer.
  const struct {
    uint32_t colorref;
    uint8_t opacity;
    float factor;
    uint32_t packed;
  } quads[] = {
      {0x000000FF, 255, 0.5f, 0x80FF0000},  // pure red at half opacity
      {0x00FF8000, 255, 1.0f, 0xFF0080FF},  // green 0x80 and blue 0xFF move across
      {0x00FFFFFF, 255, 2.0f, 0xFFFFFFFF},  // clamped at 1
      {0x00123456, 0, 1.0f, 0x00563412},
      {0x00000000, 200, -1.0f, 0x00000000},  // clamped at 0
      {0x00FFFFFF, 200, std::numeric_limits<float>::quiet_NaN(), 0x00FFFFFF},
  };
  for (const auto& c : quads)
    EXPECT_EQ(PackVertexColor(c.colorref, c.opacity, c.factor), c.packed) << std::hex << c.colorref;
  struct V {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
  } quad[4]{};
  PackVertexColor(0x000000FF, 255, 0.5f, quad);
  for (const V& v : quad) EXPECT_EQ(v.diffuse, 0x80FF0000u);
}

TEST(NumericHelpers, RandomDirections) {
  Vec3 v;
  RandomDirectionInArc(v, 1.0f, 90.0f, 90.0f);
  EXPECT_NEAR(v.x, 0.0f, 1e-6);
  EXPECT_NEAR(v.y, -1.0f, 1e-6);
  EXPECT_NEAR(v.z, 0.0f, 1e-6);

  // A cone with equal limits is the arc direction; both numbers are drawn.
  plat::SRand(1);
  RandomDirectionInCone(v, 2.0f, 30.0f, 30.0f);
  EXPECT_NEAR(v.x, 2.0f * std::cos(30.0f * math::kPi / 180), 1e-5);
  EXPECT_NEAR(v.y, -2.0f * std::sin(30.0f * math::kPi / 180), 1e-5);
  EXPECT_EQ(plat::Rand(), 6334);  // the third draw of seed 1

  // Arc angles follow the first draw: 41 / 32767 of the way from 0 to 180.
  plat::SRand(1);
  RandomDirectionInArc(v, 1.0f, 0.0f, 180.0f);
  const float a = (41.0f / 32767.0f) * 180.0f * math::kPi / 180.0f;
  EXPECT_NEAR(v.x, std::cos(a), 1e-5);
  EXPECT_NEAR(v.y, -std::sin(a), 1e-5);
}

TEST(NumericHelpers, RotationBetweenVectors) {
  Matrix m;
  RotationBetweenVectors(m, Vec3(1, 0, 0), Vec3(0, 1, 0));
  EXPECT_NEAR(m.m[0][0], 0.0f, 1e-6);
  EXPECT_NEAR(m.m[0][1], -1.0f, 1e-6);
  EXPECT_NEAR(m.m[1][0], 1.0f, 1e-6);
  EXPECT_NEAR(m.m[1][1], 0.0f, 1e-6);
  // Applied to b it gives a.
  Vec3 r = math::TransformCoord(Vec3(0, 1, 0), m);
  EXPECT_NEAR(r.x, 1.0f, 1e-6);
  EXPECT_NEAR(r.y, 0.0f, 1e-6);
  for (Vec3 b : {Vec3(2, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 0)}) {
    RotationBetweenVectors(m, Vec3(1, 0, 0), b);
    EXPECT_EQ(m, Matrix::Identity());
  }
}

TEST(NumericHelpers, RotationAboutPoint) {
  Matrix m;
  BuildRotationAboutPoint(m, Vec3(10, 10, 0), Vec3(0, 0, 1), 90.0f);
  Vec3 p = math::TransformCoord(Vec3(11, 10, 0), m);
  EXPECT_NEAR(p.x, 10.0f, 1e-4);
  EXPECT_NEAR(p.y, 11.0f, 1e-4);
  Vec3 c = math::TransformCoord(Vec3(10, 10, 0), m);
  EXPECT_NEAR(c.x, 10.0f, 1e-4);
  EXPECT_NEAR(c.y, 10.0f, 1e-4);
}

}  // namespace
