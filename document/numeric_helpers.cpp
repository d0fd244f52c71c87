/*
 * Builds rotation matrices, random directions, value noise and packed vertex colours. The random
 * helpers draw from the shared plat::Rand, the cone building on the arc, while the noise is a pure
 * function of its input. Both noise functions add octaves of LatticeNoise at doubling frequency,
 * and both colour packers end in ColorToArgb.
 */
#include "document/numeric_helpers.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"

using math::Matrix;
using math::Vec3;

namespace {
constexpr float kDegToRad = math::kPi / 180.0f;

// A Rand result of 32767 gives exactly 1, so callers can reach their upper bound.
float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

uint8_t ToByte(double v) {
  // std::clamp passes a NaN through, and casting that to an integer is undefined, so it is caught
  // first.
  if (std::isnan(v)) return 0;
  return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}
}  // namespace

void BuildRotationAboutPoint(Matrix& out, Vec3 p, Vec3 axis, float angleDeg) {
  const float radians = angleDeg * (2.0f * math::kPi / 360.0f);
  // Factors apply left to right: p moves to the origin, the turn happens there, then p moves back,
  // so p itself stays fixed.
  out = math::Translation(-p.x, -p.y, -p.z) * math::RotationAxis(axis, radians) *
        math::Translation(p.x, p.y, p.z);
}

void RandomDirectionInArc(Vec3& out, float length, float fromDeg, float toDeg) {
  const float r = Unit();
  const float a = fromDeg + r * (toDeg - fromDeg);
  out = math::TransformCoord(Vec3(length, 0, 0), math::RotationZ(-a * kDegToRad));
}

void RandomDirectionInCone(Vec3& out, float length, float fromDeg, float toDeg) {
  const float w = toDeg - fromDeg;
  Vec3 v;
  RandomDirectionInArc(v, length, fromDeg, toDeg);
  const float r2 = Unit();
  // The second angle is centred on zero: for 10 to 50 degrees w is 40 and the turn about Y lies
  // between -20 and 20.
  const float b = -w / 2.0f + r2 * w;
  out = math::TransformCoord(v, math::RotationY(b * kDegToRad));
}

void RotationBetweenVectors(Matrix& out, Vec3 a, Vec3 b) {
  out = Matrix::Identity();
  a = math::Normalize(a);
  b = math::Normalize(b);
  const Vec3 c = math::Cross(a, b);
  float s = math::Length(c);
  // Written as a negated test so that a NaN length also leaves the identity.
  if (!(s > 0.0f)) return;
  if (c.z < 0) s = -s;
  const float k = math::Dot(a, b);
  out.m[0][0] = k;
  out.m[0][1] = -s;
  out.m[1][0] = s;
  out.m[1][1] = k;
}

// Unsigned arithmetic makes the overflow wrap. The mask keeps h below 2^31, which bounds the
// result; k = 0 gives h = 1376312589 and about -0.2818.
double LatticeNoise(int32_t k) {
  const uint32_t u = static_cast<uint32_t>(k);
  const uint32_t kk = u ^ (u << 13);
  const uint32_t h = (kk * (kk * kk * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
  return 1.0 - static_cast<double>(h) / 1073741824.0;
}

// The sum is not normalised: two octaves at persistence 0.5 can reach 1.5. With x = 2.5 and scale
// 2, octave 0 has e = 1.25 and blends points 1 and 2 with g about 0.146.
double OctaveNoise1D(int octaves, double x, double scale, double persistence) {
  double sum = 0.0;
  for (int i = 0; i < octaves; ++i) {
    const double e = std::ldexp(1.0, i) * x / scale;
    const double f = std::trunc(e);
    const double t = e - f;
    const double g = (1.0 - std::cos(t * 3.1415927)) * 0.5;
    // Wrap like 32-bit integer arithmetic for lattice points out of range.
    const int32_t k = static_cast<int32_t>(static_cast<int64_t>(std::fmod(f, 4294967296.0)));
    const int32_t k1 = static_cast<int32_t>(static_cast<uint32_t>(k) + 1u);
    sum += std::pow(persistence, i) * (LatticeNoise(k) * (1.0 - g) + LatticeNoise(k1) * g);
  }
  return sum;
}

namespace {
double Lattice2D(int32_t x, int32_t y) {
  // A step in y equals 57 steps in x, so (57, 0) and (0, 1) share a value.
  return LatticeNoise(static_cast<int32_t>(static_cast<uint32_t>(x) + 57u * static_cast<uint32_t>(y)));
}

// The weights add up to 1 (4/16 + 4/8 + 1/4), so smoothing keeps the lattice's range.
double Smoothed(int32_t x, int32_t y) {
  const double corners =
      (Lattice2D(x - 1, y - 1) + Lattice2D(x + 1, y - 1) + Lattice2D(x - 1, y + 1) +
       Lattice2D(x + 1, y + 1)) / 16.0;
  const double sides =
      (Lattice2D(x - 1, y) + Lattice2D(x + 1, y) + Lattice2D(x, y - 1) + Lattice2D(x, y + 1)) /
      8.0;
  return corners + sides + Lattice2D(x, y) / 4.0;
}

int32_t TruncToInt(double v) {
  // Converting a non-finite value to an integer is undefined. Larger finite ones wrap: 2^32 + 5
  // gives 5.
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(std::fmod(std::trunc(v), 4294967296.0)));
}
}  // namespace

// The caller applies amplitude; it is not used here. Each octave takes four smoothed points, 36
// lattice values in all.
double PerlinNoise2D::Sample(double u, double v) const {
  double sum = 0.0, w = 1.0, q = frequency;
  for (int32_t i = 0; i < octaves; ++i) {
    const double X = q * v + offset;
    const double Y = q * u + offset;
    const int32_t xi = TruncToInt(X), yi = TruncToInt(Y);
    const double fx = X - std::trunc(X), fy = Y - std::trunc(Y);
    // Smoothstep weight, flat at both ends so cells join without a crease: 0.25 gives 0.15625.
    const double sx = 3 * fx * fx - 2 * fx * fx * fx;
    const double sy = 3 * fy * fy - 2 * fy * fy * fy;
    const double row0 = Smoothed(xi, yi) * (1 - sx) + Smoothed(xi + 1, yi) * sx;
    const double row1 = Smoothed(xi, yi + 1) * (1 - sx) + Smoothed(xi + 1, yi + 1) * sx;
    sum += w * (row0 * (1 - sy) + row1 * sy);
    q *= 2;
    w *= persistence;
  }
  return sum;
}

// Red and blue trade places: 0x00FF8040 with alpha 0.5 gives 0x804080FF.
uint32_t ColorToArgb(uint32_t colorref, double alpha) {
  // A byte over 255 and back is the byte itself.
  const uint32_t r = colorref & 0xFF;
  const uint32_t g = (colorref >> 8) & 0xFF;
  const uint32_t b = (colorref >> 16) & 0xFF;
  const uint32_t a = ToByte(alpha);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

uint32_t PackVertexColor(uint32_t colorref, uint8_t opacity, float factor) {
  return ColorToArgb(colorref, opacity * static_cast<double>(factor) / 255.0);
}
