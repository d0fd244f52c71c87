#pragma once
// TPX_ParticleSystemMech: the render object of every particle system. It
// owns the running clone of the system, hands it the frame's update and
// drawing, and keeps the quad batches the system fills each frame; it
// offers the systems the batch services: make a batch ready for n quads,
// write its texture coordinates, colour a quad, draw a batch with an
// effect technique.
#include <cstdint>
#include <memory>
#include <vector>

#include "particles/core/particle_batch.h"
#include "scene/objects/scene_object.h"

namespace gfx {
class Effect;
}
class ParticleAppearance;
class TPX_ParticleSystemCtrl;
struct ParticleTextureFrames;

class TPX_ParticleSystemMech : public ZQ_ABObj {
 public:
  // Batches are addressed by a byte.
  static constexpr int32_t kMaxBatches = 256;

  // Registers the clone's GUID, then lets the clone attach (load its
  // pictures and effects, size the batches) and warm up.
  explicit TPX_ParticleSystemMech(std::unique_ptr<TPX_ParticleSystemCtrl> clone);
  ~TPX_ParticleSystemMech() override;

  // The system draws in Render.
  void Draw(ZQ_ABRender&) override {}
  void Render(ZQ_ABRender& layer, int32_t* remainingBackgroundUsers) override;
  // Nothing while disabled; otherwise how many captures of the slide drawn
  // so far the system samples.
  int32_t NeedsBackground() const override;
  void Update(double t) override;
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override {}
  bool HitTest(float, float) const override { return false; }
  // The system's Stop, and the batches' buffers go.
  void Stop() override;

  // --- batches ---------------------------------------------------------------------
  // n batches (0 .. kMaxBatches); new ones are empty, kept ones keep their
  // buffers.
  void ResizeBatches(int32_t n);
  int32_t BatchCount() const { return static_cast<int32_t>(batches_.size()); }
  // Null outside the list.
  ParticleBatch* Batch(int32_t i);
  const ParticleBatch* Batch(int32_t i) const;

  // Batch i ready for that many quads: room, fresh texture coordinates, the
  // quad count. Nothing for a batch outside the list.
  void PrepareBatch(int32_t i, int32_t quads, const ParticleTextureFrames& frames,
                    const ParticleAppearance& appearance);
  // Every quad of batch i's capacity gets the frame's corners: u 0 and
  // umax, v 0 and vmax, swapped by the appearance's flips; vertex 0 left
  // bottom, 1 left top, 2 right bottom, 3 right top.
  void SetBatchTexCoords(int32_t i, const ParticleTextureFrames& frames, const ParticleAppearance& appearance);
  // The system's colour and alpha byte times factor on the quad's four
  // vertices.
  void SetQuadColor(float factor, DX_V::PCT* quad) const;
  // Batch i through every pass of the effect's technique (the current one
  // when technique is null), with view and projection of the thread's
  // render context and the batch's world matrix.
  void DrawBatch(gfx::Effect* effect, const char* technique, int32_t i) const;

  TPX_ParticleSystemCtrl* Control() const { return control_; }

 protected:
  // The system attaches again, as when it was built: batches, frames,
  // effects and glow targets; the warm-up follows in Reset.
  void StartAgain() override;

 private:
  TPX_ParticleSystemCtrl* control_;  // owned by the base
  std::vector<ParticleBatch> batches_;
};
