#pragma once
// Small numeric helpers whose constants give the animations their look.
// Angles are degrees.
#include <cstdint>

#include "platform/math.h"

void BuildRotationAboutPoint(math::Matrix& out, math::Vec3 point, math::Vec3 axis, float angleDeg);
void RandomDirectionInArc(math::Vec3& out, float length, float fromDeg, float toDeg);
void RandomDirectionInCone(math::Vec3& out, float length, float fromDeg, float toDeg);
void RotationBetweenVectors(math::Matrix& out, math::Vec3 a, math::Vec3 b);

double OctaveNoise1D(int octaves, double x, double scale, double persistence);
// The lattice value of k, in (-1, 1].
double LatticeNoise(int32_t k);

struct PerlinNoise2D {
  double persistence = 0;
  double frequency = 0;
  double amplitude = 0;  // scaled by the caller
  int32_t octaves = 0;
  int32_t offset = 0;

  double Sample(double u, double v) const;
};

// A COLORREF (0x00BBGGRR) and an alpha in 0..1 as a vertex colour
// 0xAARRGGBB: every colour is packed here. A channel is clamped to 0..1,
// then x 255 rounded; not a number gives 0.
uint32_t ColorToArgb(uint32_t colorref, double alpha);

// The same with the alpha opacity / 255 times factor.
uint32_t PackVertexColor(uint32_t colorref, uint8_t opacity, float factor);

// Writes the packed colour into the four vertices of a quad (any vertex with a
// `diffuse` field).
template <class Vertex>
void PackVertexColor(uint32_t colorref, uint8_t opacity, float factor, Vertex* quad) {
  const uint32_t c = PackVertexColor(colorref, opacity, factor);
  for (int i = 0; i < 4; ++i) quad[i].diffuse = c;
}
