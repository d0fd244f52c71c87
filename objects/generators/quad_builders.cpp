/*
 * Computes the four corners of a sprite, corner-anchored, oriented or segment quad and passes them
 * through one helper, which adds white and the texture corners. The corner lists must keep the
 * order left-bottom, left-top, right-bottom, right-top, because the helper assigns texture
 * coordinates by index alone.
 */
#include "objects/generators/quad_builders.h"

#include <cmath>

namespace {

constexpr float kU[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kV[4] = {1.0f, 0.0f, 1.0f, 0.0f};

QuadVertices FromCorners(const math::Vec3 (&corner)[4]) {
  QuadVertices q;
  for (int i = 0; i < 4; ++i) {
    q[i].x = corner[i].x;
    q[i].y = corner[i].y;
    q[i].z = corner[i].z;
    q[i].diffuse = 0xFFFFFFFFu;
    q[i].u = kU[i];
    q[i].v = kV[i];
  }
  return q;
}

}  // namespace

QuadVertices BuildSpriteQuad(float x, float y, float z, float w, float h) {
  const float l = x - w / 2, r = x + w / 2, t = y - h / 2, b = y + h / 2;
  return FromCorners({{l, b, z}, {l, t, z}, {r, b, z}, {r, t, z}});
}

QuadVertices BuildCornerQuad(float x, float y, float z, float w, float h) {
  return FromCorners({{x, y + h, z}, {x, y, z}, {x + w, y + h, z}, {x + w, y, z}});
}

QuadVertices BuildOrientedSpriteQuad(math::Vec3 c, math::Vec3 a, math::Vec3 b, float s) {
  const math::Vec3 ha = a * (s / 2), hb = b * (s / 2);
  return FromCorners({c - ha + hb, c - ha - hb, c + ha + hb, c + ha - hb});
}

// side is half the unit normal, so adding and subtracting side * w0 gives a band w0 wide. With
// delta (10, 0, 0), length 10 and w0 4, side is (0, 0.5, 0) and the start corners lie 2 below and
// 2 above start.
QuadVertices BuildSegmentQuad(math::Vec3 start, math::Vec3 delta, float length, float w0, float w1) {
  math::Vec3 side;
  if (length > 0.0f && std::isfinite(length)) {
    const math::Vec3 n = delta / length;
    side = math::Vec3(-n.y, n.x, 0.0f) * 0.5f;
  }
  const math::Vec3 end = start + delta;
  QuadVertices q = FromCorners({start + side * w0, start - side * w0, end + side * w1, end - side * w1});
  for (DX_V::PCT& v : q) v.u = v.v = 0.0f;
  return q;
}
