#include <gtest/gtest.h>

#include "document/numeric_helpers.h"
#include "platform/random.h"

namespace {

using math::Matrix;
using math::Vec3;

TEST(NumericHelpers, OctaveNoise1D) {
  EXPECT_EQ(OctaveNoise1D(0, 1.5, 2.0, 0.5), 0.0);
  // One octave at x = 0 is the lattice value of 0.
  const double v0 = 1.0 - static_cast<double>(static_cast<uint32_t>(-771171059) & 0x7FFFFFFF) /
                              1073741824.0;
  for (double scale : {1.0, 3.0, 250.0}) EXPECT_DOUBLE_EQ(OctaveNoise1D(1, 0.0, scale, 0.5), v0);
  EXPECT_NEAR(v0, -0.2818, 1e-4);
  // Halfway between lattice 0 and 1 the cosine weight is (1 - cos(pi/2)) / 2.
  const double g = (1 - std::cos(0.5 * 3.1415927)) * 0.5;
  EXPECT_NEAR(OctaveNoise1D(1, 0.5, 1.0, 0.5), LatticeNoise(0) * (1 - g) + LatticeNoise(1) * g,
              1e-12);
  // Negative coordinates truncate toward zero: -0.5 lies between 0 and 1 with t = -0.5.
  const double gn = (1 - std::cos(-0.5 * 3.1415927)) * 0.5;
  EXPECT_NEAR(OctaveNoise1D(1, -0.5, 1.0, 0.5), LatticeNoise(0) * (1 - gn) + LatticeNoise(1) * gn,
              1e-12);
  // A second octave adds persistence times the noise at twice the frequency.
  EXPECT_NEAR(OctaveNoise1D(2, 1.0, 1.0, 0.5), LatticeNoise(1) + 0.5 * LatticeNoise(2), 1e-12);
}

TEST(NumericHelpers, PerlinNoise2D) {
  PerlinNoise2D p{0.5, 1.0, 10.0, 0, 0};
  EXPECT_EQ(p.Sample(0.3, 0.7), 0.0);
  p.octaves = 1;
  // At a lattice point the value is the smoothed lattice value there.
  const double s = (LatticeNoise(-58) + LatticeNoise(-56) + LatticeNoise(56) + LatticeNoise(58)) / 16 +
                   (LatticeNoise(-1) + LatticeNoise(1) + LatticeNoise(-57) + LatticeNoise(57)) / 8 +
                   LatticeNoise(0) / 4;
  EXPECT_NEAR(p.Sample(0, 0), s, 1e-12);
  for (double u : {-3.7, -0.2, 0.0, 5.5})
    for (double v : {-1.1, 0.4, 9.9}) EXPECT_TRUE(std::isfinite(p.Sample(u, v)));
}

TEST(NumericHelpers, PackVertexColor) {
  struct Case {
    uint32_t colorref;
    uint8_t opacity;
    float factor;
    uint32_t packed;
  };
  const Case cases[] = {
      {0x000000FF, 255, 0.5f, 0x80FF0000},  // pure red at half opacity
      {0x00FF8000, 255, 1.0f, 0xFF0080FF},  // green 0x80 and blue 0xFF move across
      {0x00FFFFFF, 255, 2.0f, 0xFFFFFFFF},  // clamped at 1
      {0x00123456, 0, 1.0f, 0x00563412},
      {0x00000000, 200, -1.0f, 0x00000000},  // clamped at 0
  };
  for (const Case& c : cases)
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
