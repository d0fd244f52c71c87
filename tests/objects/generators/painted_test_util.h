#pragma once
// Helpers of the painted-point generator tests (air brushes, bling,
// twinkling stars, aurora): the records that end theirs, the point blocks
// of the air brush's versions, pictures of a size stored under a link, and
// the quads a layer holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "objects/generators/air_brush.h"
#include "objects/generators/aurora.h"
#include "objects/generators/bling.h"
#include "objects/objects_classes.h"
#include "tex_generator_test_util.h"

// The textured record: these image links, no effect link, white colours,
// the blend mode.
inline Bytes& TexturedRecord(Bytes& b, const std::vector<FileLinkKey>& links = {}, int32_t blend = 0) {
  b.Header(u"ZQ_TexParticleGenerator", 3).U32(uint32_t(links.size()));
  for (const FileLinkKey& k : links) b.Str(k.name).U64(uint64_t(int64_t(k.id)));
  b.Str(u"").U64(0);
  b.U32(0x00FFFFFFu).U32(0).U32(0x00FFFFFFu).U32(0);
  return b.I32(blend).I32(0).I32(0).I32(0);
}

// That, then the generator base's record with nothing in it.
inline Bytes& TexturedTail(Bytes& b, const std::vector<FileLinkKey>& links = {}, int32_t blend = 0) {
  return EmptyGeneratorRecord(TexturedRecord(b, links, blend));
}

// A point of the air brush's version 3 block: position, then five pairs of
// a channel and an extra channel.
struct PaintedPoint {
  math::Vec3 at;
  float channels[5] = {0, 1, 1, 0, 0};
  float extra[5] = {1, 1, 1, 1, 1};
};
inline Bytes& AirBrushV3(Bytes& b, uint32_t brushSize, const std::vector<PaintedPoint>& points) {
  b.Header(u"ZQ_AirBrush", 3).U32(brushSize).U32(uint32_t(points.size()));
  for (const PaintedPoint& p : points) {
    b.F32(p.at.x).F32(p.at.y).F32(p.at.z).U32(5);
    for (int k = 0; k < 5; ++k) b.F32(p.channels[k]).F32(p.extra[k]);
  }
  return b;
}

// w x h frames, each with its duration, stored under the key with the
// picture's size and aspect (height / width), as the document's table
// holds them.
inline ZQ_ImageFileLink SizedPicture(ZQ_DocResManager& manager, const FileLinkKey& key, std::vector<TextureRef> frames,
                                     uint32_t w, uint32_t h, std::vector<float> durations = {}) {
  TextureSet& set = manager.Tables().textureSets[key];
  set.textures = std::move(frames);
  set.durations = std::move(durations);
  set.width = w;
  set.height = h;
  set.aspect = float(h) / float(w);
  return ZQ_ImageFileLink(key);
}

inline ParticleState PointAt(float x, float y) { return ParticleState(math::Vec3(x, y, 0.0f)); }

inline void ExpectCorners(const QuadVertices& q, const std::vector<math::Vec3>& corners, float tolerance = 1e-4f) {
  ASSERT_EQ(corners.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(q[i].x, corners[i].x, tolerance) << "vertex " << i;
    EXPECT_NEAR(q[i].y, corners[i].y, tolerance) << "vertex " << i;
  }
}

// The corners of a square quad of half side h about c, in the order a
// sprite quad holds them.
inline std::vector<math::Vec3> SquareAround(math::Vec3 c, float h) {
  return {c + math::Vec3(-h, h, 0), c + math::Vec3(-h, -h, 0), c + math::Vec3(h, h, 0), c + math::Vec3(h, -h, 0)};
}

inline bool FiniteQuad(const QuadVertices& q) {
  for (const DX_V::PCT& v : q)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
  return true;
}
