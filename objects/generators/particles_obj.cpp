#include "objects/generators/particles_obj.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/numeric_helpers.h"
#include "scene/params/color_params.h"
#include "scene/resman/document_budget.h"

namespace {

bool Finite(const DX_V::PCT& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

uint32_t ParticleColour(const ColorWithTransparency& colour, const ParticleState& p, float alphaFactor) {
  const float alpha = static_cast<float>(colour.Alpha()) * p.channels[ParticleState::kAlpha] * alphaFactor / 255.0f;
  return ColorToArgb(colour.Color().Value(), alpha);
}

}  // namespace

ZQ_ParticlesObj::ZQ_ParticlesObj(std::unique_ptr<ZQ_ParticleGenerator> clone)
    : ZQ_ABObj(std::move(clone)), generator_(static_cast<ZQ_ParticleGenerator*>(Constructor())) {
  if (generator_) generator_->AttachRenderObject(this);
}

void ZQ_ParticlesObj::Stop() {
  ZQ_ABObj::Stop();
  std::vector<QuadLayer>().swap(layers_);
  std::vector<std::vector<BoundsRect>>().swap(rects_);
  std::vector<int32_t>().swap(counts_);
  drawn_ = true;
}

void ZQ_ParticlesObj::StartAgain() {
  if (!generator_) return;
  // Placed where it was: a new object is placed on the screen only once.
  generator_->SetKeepGuid(true);
  generator_->AttachRenderObject(this);
}

void ZQ_ParticlesObj::Draw(ZQ_ABRender& layer) {
  if (generator_ && drawn_) generator_->Draw(layer, *this);
}

void ZQ_ParticlesObj::Update(double t) {
  if (!generator_) return;
  // The generator's passes over its targets first, then the quads it
  // writes, from the frame's drawn area: past it, nothing this frame.
  const double passes = generator_->PassScreens();
  // With passes, the quads go into the generator's own target, of the back
  // buffer's size, whatever target the slide draws it into.
  DocumentBudget* budget = DocumentBudget::Current();
  const double scale = budget ? budget->TargetScale() : 1.0;
  if (budget && passes > 0.0) budget->SetTargetScale(1.0);
  DrawnQuads area(drawn_share_, generator_->QuadDraws());
  if (budget) budget->SetTargetScale(scale);
  drawn_ = area.FitsScreens(passes);
  area_ = &area;
  size_bound_ = DocumentBudget::ActiveSizeBound();
  generator_->Update(t, *this);
  area_ = nullptr;
  size_bound_ = std::numeric_limits<float>::infinity();
  generator_->FollowHeldShares();
}

bool ZQ_ParticlesObj::GetBounds(std::vector<BoundsRect>& bounds) const {
  for (const std::vector<BoundsRect>& layer : rects_) bounds.insert(bounds.end(), layer.begin(), layer.end());
  return false;
}

void ZQ_ParticlesObj::SetLayerCount(int32_t layers) {
  const size_t n = static_cast<size_t>(std::max(layers, 0));
  layers_.resize(n);
  rects_.resize(n);
  counts_.resize(n, 0);
}

void ZQ_ParticlesObj::ResizeLayer(int32_t layer, int32_t quads) {
  if (layer < 0 || layer >= LayerCount()) return;
  // One layer's 16-bit indices address no more.
  quads = std::clamp(quads, 0, kMaxQuadsPerMesh);
  QuadLayer& mesh = layers_[size_t(layer)];
  if (mesh.TriangleCount() < 2 * quads) mesh.CreateQuadBuffers(quads);
  rects_[size_t(layer)].resize(size_t(quads));
  counts_[size_t(layer)] = quads;
}

bool ZQ_ParticlesObj::LockLayer(int32_t layer) {
  if (layer < 0 || layer >= LayerCount()) return false;
  VertexBufferHolder<DX_V::PCT>& v = layers_[size_t(layer)].vertices;
  if (!v.locked) v.Lock();
  return v.locked != nullptr;
}

void ZQ_ParticlesObj::UnlockLayer(int32_t layer) {
  if (layer >= 0 && layer < LayerCount()) layers_[size_t(layer)].vertices.Unlock();
}

bool ZQ_ParticlesObj::LockLayers(int32_t a, int32_t b) {
  if (!LockLayer(a)) return false;
  if (LockLayer(b)) return true;
  UnlockLayer(a);
  return false;
}

void ZQ_ParticlesObj::SetQuad(int32_t layer, int32_t quad, const QuadVertices& v) {
  if (layer < 0 || layer >= LayerCount() || quad < 0) return;
  VertexBufferHolder<DX_V::PCT>& buffer = layers_[size_t(layer)].vertices;
  std::vector<BoundsRect>& rects = rects_[size_t(layer)];
  if (!buffer.locked || size_t(quad) >= rects.size() || quad >= buffer.count / 4) return;

  // Made here and written once: the locked vertices may be memory that
  // is slow to read back.
  QuadVertices q = v;
  const bool finite = Finite(q[0]) && Finite(q[1]) && Finite(q[2]) && Finite(q[3]);
  for (DX_V::PCT& c : q) {
    if (!finite) c.x = c.y = c.z = 0.0f;
    if (!std::isfinite(c.u)) c.u = 0.0f;
    if (!std::isfinite(c.v)) c.v = 0.0f;
  }
  // The corners' box, x and y in two lanes (the corners are finite now: the
  // same as std::min and std::max corner after corner).
  using Lanes = DrawnQuads::Lanes;
  const auto corner = [&q](size_t i) { return Lanes{q[i].x, q[i].y, 0.0f, 0.0f}; };
  const auto least = [](Lanes a, Lanes b) { return b < a ? b : a; };
  const auto most = [](Lanes a, Lanes b) { return a < b ? b : a; };
  Lanes low = least(least(corner(0), corner(1)), least(corner(2), corner(3)));
  Lanes high = most(most(corner(0), corner(1)), most(corner(2), corner(3)));
  BoundsRect r{low[0], low[1], high[0], high[1]};
  // At most the size bound across: scaled about the middle of its box.
  const float w = r.right - r.left, h = r.bottom - r.top;
  if (w > size_bound_ || h > size_bound_) [[unlikely]] {
    const float kx = w > size_bound_ ? size_bound_ / w : 1.0f, ky = h > size_bound_ ? size_bound_ / h : 1.0f;
    const float cx = r.left + 0.5f * w, cy = r.top + 0.5f * h;
    for (DX_V::PCT& c : q) c.x = cx + (c.x - cx) * kx, c.y = cy + (c.y - cy) * ky;
    r = {cx - 0.5f * w * kx, cy - 0.5f * h * ky, cx + 0.5f * w * kx, cy + 0.5f * h * ky};
    low = Lanes{r.left, r.top, 0.0f, 0.0f};
    high = Lanes{r.right, r.bottom, 0.0f, 0.0f};
  }
  // Past the frame's drawn area the quad covers nothing.
  if (area_ && !area_->Fits(low, high)) {
    for (DX_V::PCT& c : q) c.x = q[0].x, c.y = q[0].y, c.z = q[0].z;
    r = {q[0].x, q[0].y, q[0].x, q[0].y};
  }
  std::copy(q.begin(), q.end(), buffer.locked + 4 * size_t(quad));
  rects[size_t(quad)] = r;
}

void ZQ_ParticlesObj::SetParticleQuad(int32_t layer, int32_t quad, const ParticleState& p, float size,
                                      float alphaFactor, const ColorWithTransparency& colour) {
  const float side = p.channels[ParticleState::kSize] * size;
  QuadVertices q = BuildSpriteQuad(p.position.x, p.position.y, p.position.z, side, side);
  const uint32_t c = ParticleColour(colour, p, alphaFactor);
  for (DX_V::PCT& v : q) v.diffuse = c;
  SetQuad(layer, quad, q);
}

void ZQ_ParticlesObj::SetRotatedParticleQuad(int32_t, int32_t quad, const ParticleState& p, float width,
                                             float height, float alphaFactor, const ColorWithTransparency& colour) {
  const float s = p.channels[ParticleState::kSize];
  math::Vec3 a(s * width, 0.0f, 0.0f), b(0.0f, s * height, 0.0f);
  // Most painted points are not turned: no turn is the same axes.
  if (const float angle = p.channels[ParticleState::kAngle]; angle != 0.0f) {
    const math::Matrix turn = math::RotationZ(angle);
    a = math::TransformCoord(a, turn);
    b = math::TransformCoord(b, turn);
  }
  QuadVertices q = BuildOrientedSpriteQuad(p.position, a, b, 1.0f);
  const uint32_t c = ParticleColour(colour, p, alphaFactor);
  for (DX_V::PCT& v : q) v.diffuse = c;
  SetQuad(0, quad, q);
}
