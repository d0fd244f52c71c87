#include "particles/core/emitters.h"

#include <algorithm>
#include <cmath>

#include "document/numeric_helpers.h"
#include "platform/random.h"
#include "scene/render/render_context.h"

namespace {
float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }
}  // namespace

void TPX_ImetterGeom::CreateParticles(ParticleList& out, int32_t count) const {
  out.Clear();
  const int32_t n = std::clamp(count, 0, kMaxParticles);
  for (int32_t i = 0; i < n; ++i) out.SpawnAt(NextPosition());
}

void TPX_PointImitter::PlaceAtScreenCentre() {
  const RenderContext& rc = CurrentRenderContext();
  point_.Store({rc.VisibleWidth() * 0.5f, rc.VisibleHeight() * 0.5f, 0.0f});
}

math::Vec3 TPX_RectImitter::NextPosition() const {
  const math::Vec3 a = rect_.Corner(0).Value();
  const math::Vec3 b = rect_.Corner(3).Value();
  const float y = Unit() * (b.y - a.y) + a.y;
  const float x = Unit() * (b.x - a.x) + a.x;
  return {x, y, 0.0f};
}

math::Vec3 TPX_CircleImitter::NextPosition() const {
  const float length = Unit() * (diameter_ * 0.5f);
  math::Vec3 offset;
  RandomDirectionInArc(offset, length, 0.0f, 360.0f);
  return point_.Value() + offset;
}

math::Vec3 TPX_SectorImitter::NextPosition() const {
  // No sector is wider than the whole circle: a wider one would go round
  // twice over part of it.
  const float a = static_cast<float>(sector_.Value() % 360u);
  const float w = static_cast<float>(std::min(sector_.Width().Value(), 360u));
  const float length = Unit() * static_cast<float>(radius_.Value());
  math::Vec3 offset;
  RandomDirectionInArc(offset, length, a - w / 2.0f, a + w / 2.0f);
  return point_.Value() + offset;
}

TPX_EvenImitter::TPX_EvenImitter() {
  rate_.SetScaleOffset(0.2f, 0.0f);
  rate_.SetValue(100u);
}

int32_t TPX_EvenImitter::CountToEmit(float dt) {
  const float r = rate_.Result();
  if (!(r > 0.0f)) return 0;
  carry_ += dt;
  // The product is rounded to single precision, as the count has always
  // been; the clamp keeps a huge rate or step from overflowing the int.
  const double product = static_cast<float>(carry_ * r);
  int32_t n = 0;
  if (product >= static_cast<double>(kMaxParticles)) {
    n = kMaxParticles;
  } else if (product > 0.0) {
    n = static_cast<int32_t>(product);
  }
  carry_ -= static_cast<float>(n) / r;
  return n;
}

int32_t TPX_RndImitter::CountToEmit(float dt) {
  accumulated_ += dt;
  const float lower = lower_.Value();
  const float upper = upper_.Value();
  int32_t count = 0;
  while (accumulated_ > next_ && count < kMaxParticles) {
    // Both bounds 0: one per call, the next time never moving.
    if (lower == 0.0f && upper == 0.0f) return count + 1;
    const float interval = Unit() * (upper - lower) + lower;
    if (!std::isfinite(interval) || !(interval > 0.0f)) {
      // Such bounds would never let the next time pass the accumulated one.
      next_ = accumulated_;
      return count + 1;
    }
    next_ += interval;
    ++count;
  }
  return count;
}

void EmitFromPair(const TPX_ImetterGeom& geometry, TPX_ImetterCaunter& counter, ParticleList& out, float dt) {
  geometry.CreateParticles(out, counter.CountToEmit(dt));
}
