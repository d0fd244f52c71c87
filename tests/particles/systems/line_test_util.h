#pragma once
// Helpers of the line systems' tests: a straight line of two control points
// with its strip and head dressed in a picture, segment records made by
// hand, the quads of a batch as the strip builder left them, and a point
// compared within a distance.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "particles/core/particle_system.h"
#include "particles/systems/line_systems.h"
#include "scene/paths/smart_point.h"

// A line from a to b, strip width wide, in colour (COLORREF) on picture;
// its head 8 wide on the same picture.
template <class Line>
Line StraightLine(const ZQ_ImageFileLink& picture, math::Vec3 a, math::Vec3 b, unsigned width = 20,
                  uint32_t colour = 0x000080FFu) {
  Line line;
  line.Path().AppendPoint(DX_SmartPnt(a), nullptr);
  line.Path().AppendPoint(DX_SmartPnt(b), nullptr);
  line.WidthProfile().width.SetValue(width);
  LineAppearance& strip = line.StripAppearance();
  strip.ImageSet().MutableValue().frames.push_back(picture);
  strip.Colour().Color().Store(colour);
  ParticleAppearance& head = line.Appearance();
  head.ImageSet().MutableValue().frames.push_back(picture);
  head.Size().Store(8u);
  return line;
}

// n records spacing apart along x from the origin, as a tessellation
// writes them.
inline SegmentRecords RecordsAlongX(int32_t n, float spacing) {
  SegmentRecords records(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    SegmentRecord& r = records[static_cast<size_t>(i)];
    r.position = {float(i) * spacing, 0.0f, 0.0f};
    r.tangent = {1.0f, 0.0f, 0.0f};
    r.length = i + 1 < n ? spacing : 0.0f;
    r.cumulative = float(i + 1 < n ? i + 1 : i) * spacing;
  }
  return records;
}

// The vertices of the batch's quads to draw.
inline std::vector<DX_V::PCT> BatchVertices(ParticleBatch& batch) {
  std::vector<DX_V::PCT> out;
  if (!batch.Lock()) return out;
  for (int32_t k = 0; k < batch.QuadCount(); ++k) {
    const DX_V::PCT* q = batch.Quad(k);
    out.insert(out.end(), q, q + 4);
  }
  batch.Unlock();
  return out;
}

inline void ExpectNear(math::Vec3 v, math::Vec3 want, float eps, const std::string& what) {
  EXPECT_NEAR(v.x, want.x, eps) << what;
  EXPECT_NEAR(v.y, want.y, eps) << what;
  EXPECT_NEAR(v.z, want.z, eps) << what;
}
