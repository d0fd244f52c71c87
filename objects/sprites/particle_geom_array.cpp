/*
 * Keeps a deque of sprite records and a quad buffer in step with the owner's sprite count, and
 * turns the records into vertices. Bind hooks ResizeSprites to the count; FillVertices then writes
 * four vertices per record and notes the screen area they took. ChargeKeptArea charges that noted
 * area again without rewriting the quads, and WriteTextureCoords changes only their texture
 * coordinates. After ReleaseSprites a new Bind is needed before count changes are followed again.
 */
#include "objects/sprites/particle_geom_array.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "objects/sprites/base_sprite_prop.h"
#include "scene/resman/document_budget.h"

ParticleGeomArray::~ParticleGeomArray() {
  // The watcher leaves the owner's parameter before the records go.
  count_watchers_.Clear();
}

// The old owner's watcher goes before the new one is added, so one count drives the sprites at a
// time. A null owner leaves them unbound.
void ParticleGeomArray::Bind(ZQ_BaseSpriteProp* owner) {
  count_watchers_.Clear();
  owner_ = owner;
  if (owner_) count_watchers_.AddFunLightCtrl<unsigned>(owner_->SpriteCount(), &ParticleGeomArray::ResizeSprites);
}

void ParticleGeomArray::ReleaseSprites() {
  // Goes first, so that a count change can no longer rebuild what is being released. owner_ itself
  // stays set.
  count_watchers_.Clear();
  std::deque<SpriteParticle>().swap(sprites_);
  ReleaseBuffers();
  frame_clock_ = 0.0;
  atlas_frame_ = 0;
  needs_fill_ = false;
  kept_screens_ = 0.0;
  last_export_state_ = 0;
}

// Works on the tail only, so surviving sprites keep their state: going from 10 to 15 adds five,
// and going down to 4 drops the last eleven. A count of 0 removes the records but leaves the
// buffers as they are, which is why users of the buffers check the count themselves.
void ParticleGeomArray::ResizeSprites(unsigned count) {
  uint32_t n = std::min<uint32_t>(count, ZQ_BaseSpriteProp::kMaxSprites);
  if (owner_) n = std::min(n, owner_->CappedSpriteCount());
  if (n != 0) {
    // Rewritten every frame.
    CreateQuadBuffers(int32_t(n), gfx::UsageWriteOnly | gfx::UsageDynamic);
    needs_fill_ = true;
  }
  if (sprites_.size() < n && owner_) {
    const SpriteSetup setup = owner_->MakeSpriteSetup();
    while (sprites_.size() < n) {
      SpriteParticle& s = sprites_.emplace_back();
      s.InitGeometry(setup);
      s.InitState(setup);
      // Comes after both Init calls because a control may set only some fields; a sparkle's
      // InitSprite, for one, leaves the axes alone.
      owner_->InitSprite(s);
    }
  }
  while (sprites_.size() > n) sprites_.pop_back();
}

namespace {

// Corners, here for the fill's loop: inlined, its corners stay in registers
// for the box the drawn area asks.
[[gnu::always_inline]] inline void SpriteCorners(const SpriteParticle& s, math::Vec3 out[4], float bound) {
  const float halfWidth = DocumentBudget::Within(s.halfWidth, bound);
  const float halfHeight = DocumentBudget::Within(s.halfHeight, bound);
  // The axes may lean or turn, so the quad is a parallelogram around the position. With upright
  // unit axes, position (100, 50) and half sizes 10 and 5, o is (90, 45) and the corners are (90,
  // 55), (90, 45), (110, 55) and (110, 45).
  const math::Vec3 o = s.position - s.xAxis * halfWidth - s.yAxis * halfHeight;
  const math::Vec3 ex = s.xAxis * (2.0f * halfWidth);
  const math::Vec3 ey = s.yAxis * (2.0f * halfHeight);
  out[0] = o + ey;
  out[1] = o;
  out[2] = o + ex + ey;
  out[3] = o + ex;
}

}  // namespace

void ParticleGeomArray::Corners(const SpriteParticle& s, math::Vec3 out[4], float bound) { SpriteCorners(s, out, bound); }

void ParticleGeomArray::FillVertices(const ZQ_BaseSpriteProp& owner) {
  const uint32_t n = owner.CappedSpriteCount();
  // This return and the one after a failed lock leave needs_fill_ set, so the fill still counts as
  // due.
  if (n == 0 || !BufferHolds(n)) return;
  DX_V::PCT* v = vertices.Lock();
  if (!v) return;
  const bool flipH = owner.FlipHorizontal().Value() != 0;
  const bool flipV = owner.FlipVertical().Value() != 0;
  const size_t records = std::min<size_t>(n, sprites_.size());

  // The atlas frame moves at most once per fill, and every sprite shows it.
  const bool atlas = owner.AnimateAtlas() && records > 0;
  float atlasU0 = 0.0f, atlasU1 = 1.0f;
  if (atlas) {
    const double t = owner.ClockTotal();
    const float r = owner.AtlasFrameRate();
    // At a rate of 10 the frame changes once more than 0.1 s has passed, by one step however long
    // the gap was. A rate that is zero, negative or not finite holds the frame.
    if (std::isfinite(r) && r > 0.0f && t - frame_clock_ > 1.0 / double(r)) {
      atlas_frame_ = owner.NextFrame(atlas_frame_);
      frame_clock_ = t;
    } else if (frame_clock_ > t) {
      frame_clock_ = 0.0;  // the clock ran backwards
    }
    // Each frame is an equal strip of the texture's width: with 4 frames, frame 1 spans u from
    // 0.25 to 0.5.
    const float w = 1.0f / float(owner.AtlasFrames());
    atlasU0 = float(atlas_frame_) * w;
    atlasU1 = (float(atlas_frame_) + 1.0f) * w;
    if (flipH) std::swap(atlasU0, atlasU1);
  }

  // A sprite's side at most the document's size bound.
  const float halfBound = DocumentBudget::ActiveSizeBound() * 0.5f;
  // A second picture draws every sprite again.
  DrawnQuads area(drawn_share_, owner.SecondImage().Name().empty() ? 1.0 : 2.0);
  const bool clearShowsNothing = owner.ClearSpritesShowNothing();
  auto it = sprites_.cbegin();
  for (size_t i = 0; i < records; ++i, ++it, v += 4) {
    const SpriteParticle& s = *it;
    math::Vec3 c[4];
    SpriteCorners(s, c, halfBound);
    // The box looks at all four corners because on a turned or leaning sprite any of them can be
    // the outermost.
    const float left = std::min(std::min(c[0].x, c[1].x), std::min(c[2].x, c[3].x));
    const float right = std::max(std::max(c[0].x, c[1].x), std::max(c[2].x, c[3].x));
    const float top = std::min(std::min(c[0].y, c[1].y), std::min(c[2].y, c[3].y));
    const float bottom = std::max(std::max(c[0].y, c[1].y), std::max(c[2].y, c[3].y));
    // Needed before the test below, which reads its top byte as alpha. A sprite that fails the
    // test gets all corners on one point, so its quad covers nothing yet keeps its four vertices
    // and its place in the buffer.
    const uint32_t colour = owner.GetVertexColor(s.color);
    // A wholly transparent sprite shows nothing and takes none of the area;
    // past the frame's drawn area a sprite covers nothing.
    if ((clearShowsNothing && (colour >> 24) == 0) || !area.Fits(left, top, right, bottom)) c[1] = c[2] = c[3] = c[0];
    float ua = s.uStart, ub = s.uEnd, va = s.vStart, vb = s.vEnd;
    if (flipH) std::swap(ua, ub);
    if (flipV) std::swap(va, vb);
    // Replaces the record's u range, flipped or not; the atlas range was already swapped for the
    // horizontal flip above.
    if (atlas) ua = atlasU0, ub = atlasU1;
    v[0] = {c[0].x, c[0].y, c[0].z, colour, ua, vb};
    v[1] = {c[1].x, c[1].y, c[1].z, colour, ua, va};
    v[2] = {c[2].x, c[2].y, c[2].z, colour, ub, vb};
    v[3] = {c[3].x, c[3].y, c[3].z, colour, ub, va};
  }
  vertices.Unlock();
  needs_fill_ = false;
  kept_screens_ = area.Taken();
}

void ParticleGeomArray::ChargeKeptArea() {
  DrawnQuads area(drawn_share_);
  area.Charge(kept_screens_);
}

// Positions and colours stay as the last fill left them, and the corner order must match
// FillVertices. False means that nothing was written: no quads, too small a buffer or a failed
// lock.
bool ParticleGeomArray::WriteTextureCoords(uint32_t quads, float ua, float ub, float va, float vb) {
  if (quads == 0 || !BufferHolds(quads)) return false;
  DX_V::PCT* v = vertices.Lock();
  if (!v) return false;
  for (uint32_t i = 0; i < quads; ++i, v += 4) {
    v[0].u = ua, v[0].v = vb;
    v[1].u = ua, v[1].v = va;
    v[2].u = ub, v[2].v = vb;
    v[3].u = ub, v[3].v = va;
  }
  vertices.Unlock();
  return true;
}
