#pragma once
// Helpers of the frame animation tests (path, static and Brownian): a
// recording device with our effects and a three-frame picture of 32 x 16
// under a link, and the record blocks below each class's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/singles/brown_animation.h"
#include "objects/singles/path_animation.h"
#include "objects/singles/static_animation.h"
#include "tests/common/test_time_line.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/generators/generator_test_util.h"
#include "tests/objects/generators/painted_test_util.h"

namespace animation_test {

inline constexpr uint32_t kPictureW = 32, kPictureH = 16;
inline const FileLinkKey kFrames{u"walker.png", 1};

// Scene points as a path record's block: the count, then x, y, z of each.
inline Bytes& Points(Bytes& b, const std::vector<math::Vec3>& points) {
  b.U32(uint32_t(points.size()));
  for (const math::Vec3& p : points) b.F32(p.x).F32(p.y).F32(p.z);
  return b;
}

// The blocks below the path animation's own: the path generator's with the
// points, then the textured generator's and the generator base's.
inline Bytes& PathGeneratorTail(Bytes& b, const std::vector<math::Vec3>& points) {
  return TexturedTail(Points(b.Header(u"ZQ_PathGenerator", 1), points));
}

// The rectangle-region record of corners 0..3, then the textured record.
inline Bytes& RegionTail(Bytes& b, math::Vec3 lo, math::Vec3 hi) {
  b.Header(u"ZQ_ParticleRctRgnGenerator", 1);
  for (math::Vec3 c : {lo, math::Vec3(lo.x, hi.y, 0), math::Vec3(hi.x, lo.y, 0), hi}) b.F32(c.x).F32(c.y).F32(c.z);
  return TexturedTail(b);
}

// The points of a path, each shared by the path.
inline void SetPoints(ZQ_PathGenerator& g, const std::vector<math::Vec3>& points) {
  g.Path().Points().clear();
  for (const math::Vec3& p : points) g.Path().AppendPoint(DX_SmartPnt(p), nullptr);
}

// A recording device with our generator effects and the static
// animation's, and three frames of 0.1 s ("f0", "f1", "f2") of a
// 32 x 16 picture under kFrames.
struct AnimationTest : GeneratorDrawTest {
  AnimationTest() {
    RegisterObjectsClasses();
    CarryEffect(scope.manager, ZQ_StaticAnimation::kEffectId, EffectSource("static_animation.fx"));
    for (const char* name : {"f0", "f1", "f2"}) frames.push_back(NamedTexture(device, name));
    picture = SizedPicture(scope.manager, kFrames, frames, kPictureW, kPictureH, {0.1f, 0.1f, 0.1f});
  }

  std::vector<TextureRef> frames;
  ZQ_ImageFileLink picture;
};

}  // namespace animation_test
