/*
 * Joins a running particle system to the quad batches it draws with. Update and Render go to the
 * clone behind control_, which calls back here to prepare, colour and draw batches by index. An
 * index outside the list makes those calls do nothing, so a system may run while it has no
 * batches, as after Stop. Texture coordinates are written when a batch is prepared; positions and
 * colours are left to the system.
 */
#include "particles/core/particle_system.h"

#include <algorithm>
#include <utility>

#include "document/numeric_helpers.h"
#include "scene/resman/texture_set.h"
#include "particles/core/particle_appearance.h"
#include "particles/core/particle_system_ctrl.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"

// The clone is moved into the base, so control_ is read back from there and not from the
// parameter. batches_ is already built when the body runs, so the clone can size it while
// attaching. Attaching comes before Reset because the warm-up may need what attaching sets up.
TPX_ParticleSystemMech::TPX_ParticleSystemMech(std::unique_ptr<TPX_ParticleSystemCtrl> clone)
    : ZQ_ABObj(std::move(clone)), control_(static_cast<TPX_ParticleSystemCtrl*>(Constructor())) {
  if (!control_) return;
  control_->AttachRenderObject(this);
  control_->Reset();
}

// The batches go before the base deletes the clone that fills them.
TPX_ParticleSystemMech::~TPX_ParticleSystemMech() = default;

void TPX_ParticleSystemMech::Stop() {
  ZQ_ABObj::Stop();
  batches_.clear();
  // clear alone would keep the list's own storage.
  batches_.shrink_to_fit();
}

void TPX_ParticleSystemMech::StartAgain() {
  if (!control_) return;
  // Placed where it was: a new object is placed on the screen only once.
  control_->SetKeepGuid(true);
  control_->AttachRenderObject(this);
}

void TPX_ParticleSystemMech::Render(ZQ_ABRender& layer, int32_t* remainingBackgroundUsers) {
  if (control_) control_->Render(layer, remainingBackgroundUsers);
}

int32_t TPX_ParticleSystemMech::NeedsBackground() const { return enabled_ && control_ ? control_->NeedsBackground() : 0; }

void TPX_ParticleSystemMech::Update(double t) {
  if (control_) control_->Update(t);
}

// A count of -5 gives 0 and 300 gives 256. Resizing can move or remove batches, so pointers from
// Batch must be fetched again afterwards.
void TPX_ParticleSystemMech::ResizeBatches(int32_t n) { batches_.resize(size_t(std::clamp(n, 0, kMaxBatches))); }

ParticleBatch* TPX_ParticleSystemMech::Batch(int32_t i) {
  return i >= 0 && i < BatchCount() ? &batches_[size_t(i)] : nullptr;
}

const ParticleBatch* TPX_ParticleSystemMech::Batch(int32_t i) const {
  return i >= 0 && i < BatchCount() ? &batches_[size_t(i)] : nullptr;
}

void TPX_ParticleSystemMech::PrepareBatch(int32_t i, int32_t quads, const ParticleTextureFrames& frames,
                                          const ParticleAppearance& appearance) {
  ParticleBatch* batch = Batch(i);
  if (!batch) return;
  // Room comes first, because the texture coordinates are written over the batch's whole capacity.
  batch->Reserve(quads);
  SetBatchTexCoords(i, frames, appearance);
  batch->SetQuadCount(quads);
}

// A flip swaps two edges and leaves the vertex order alone: with uScale 0.75, a horizontal flip
// gives vertices 0 and 1 u = 0.75 and vertices 2 and 3 u = 0. If the lock fails, the old
// coordinates stay.
void TPX_ParticleSystemMech::SetBatchTexCoords(int32_t i, const ParticleTextureFrames& frames,
                                               const ParticleAppearance& appearance) {
  ParticleBatch* batch = Batch(i);
  if (!batch || !batch->Lock()) return;
  float left = 0.0f, right = frames.uScale, top = 0.0f, bottom = frames.vScale;
  if (appearance.HorizontalFlip().Value() != 0) std::swap(left, right);
  if (appearance.VerticalFlip().Value() != 0) std::swap(top, bottom);
  // Goes by capacity and not by quad count, which PrepareBatch sets only afterwards.
  for (int32_t k = 0; k < batch->Capacity(); ++k) {
    DX_V::PCT* q = batch->Quad(k);
    if (!q) break;
    q[0].u = left, q[0].v = bottom;
    q[1].u = left, q[1].v = top;
    q[2].u = right, q[2].v = bottom;
    q[3].u = right, q[3].v = top;
  }
  batch->Unlock();
}

void TPX_ParticleSystemMech::SetQuadColor(float factor, DX_V::PCT* quad) const {
  if (!quad || !control_) return;
  const ColorWithTransparency& c = control_->Appearance().Colour();
  PackVertexColor(c.Color().Value(), c.Alpha(), factor, quad);
}

// An empty batch returns before the effect is touched, so its current technique stays as it was.
// The technique is set before Begin, which reports how many passes to run, and the same quads are
// drawn once in each pass.
void TPX_ParticleSystemMech::DrawBatch(gfx::Effect* effect, const char* technique, int32_t i) const {
  const ParticleBatch* batch = Batch(i);
  gfx::Device* device = CurrentDevice();
  if (!effect || !batch || !device || batch->QuadCount() == 0) return;
  if (technique) effect->SetTechnique(technique);
  const RenderContext& context = CurrentRenderContext();
  device->SetTransform(gfx::TransformState::View, context.View());
  device->SetTransform(gfx::TransformState::Projection, context.Projection());
  context.SetWorldTransform(batch->world);
  uint32_t passes = 0;
  effect->Begin(&passes, gfx::EffectSaveState);
  for (uint32_t p = 0; p < passes; ++p) {
    effect->BeginPass(p);
    batch->Draw(*device);
    effect->EndPass();
  }
  effect->End();
}
