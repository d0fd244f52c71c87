#pragma once
// ZQ_ParticlesObj: the render object of every particle generator. It owns
// the generator's clone and hands it the frame, and keeps the geometry the
// generator fills in Update: layers of quads in vertex buffers, the number
// of quads of each layer to draw and the screen rectangle of every quad.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "objects/generators/particle_generator.h"
#include "objects/generators/quad_builders.h"
#include "scene/render/mesh.h"
#include "scene/objects/scene_object.h"
#include "scene/resman/document_budget.h"

class ColorWithTransparency;

class ZQ_ParticlesObj : public ZQ_ABObj {
 public:
  using QuadLayer = ZQ_IndexedMesh<DX_V::PCT>;

  // Enabled; registers the clone's GUID, then lets the clone size the layers.
  explicit ZQ_ParticlesObj(std::unique_ptr<ZQ_ParticleGenerator> clone);
  ~ZQ_ParticlesObj() override = default;

  void Draw(ZQ_ABRender& layer) override;
  // Not in a frame whose drawn area had no room for it.
  int32_t NeedsBackground() const override {
    return enabled_ && drawn_ && generator_ && generator_->NeedsBackground() ? 1 : 0;
  }
  void Update(double t) override;
  void SpareHookB(int32_t arg, int32_t) override {
    if (generator_) generator_->SpareHookB(arg);
  }
  void FitToScene() override {}
  bool HitTest(float x, float y) const override { return generator_ && generator_->HitTest(x, y); }
  // The rectangle of every quad of every layer, layer by layer.
  bool GetBounds(std::vector<BoundsRect>& bounds) const override;
  // The generator's Stop, and the layers with their buffers go.
  void Stop() override;

  // --- geometry store -----------------------------------------------------------
  // New layers are empty: no buffers, no rectangles, count 0.
  void SetLayerCount(int32_t layers);
  int32_t LayerCount() const { return static_cast<int32_t>(layers_.size()); }
  // Room for n quads (0 .. kMaxQuadsPerMesh); buffers are made again only
  // when the layer holds fewer, so shrinking keeps them and lowers the
  // count. A layer that does not exist is left alone.
  void ResizeLayer(int32_t layer, int32_t quads);
  // Locks the layer's vertices for SetQuad; false for a layer that does not
  // exist or has no buffer.
  bool LockLayer(int32_t layer);
  void UnlockLayer(int32_t layer);
  // Both layers locked, or neither: a layer that locks is unlocked again
  // when the other does not.
  bool LockLayers(int32_t a, int32_t b);
  void UnlockLayers(int32_t a, int32_t b) {
    UnlockLayer(a);
    UnlockLayer(b);
  }
  // Writes quad j of a locked layer and its rectangle; nothing outside the
  // layer, its room or while unlocked. Corners that are not finite make a
  // quad of no size at the origin; while the generator updates, a box wider
  // or taller than the document's size bound is scaled to it about its
  // middle, and a quad past the frame's drawn area covers nothing.
  void SetQuad(int32_t layer, int32_t quad, const QuadVertices& v);
  // A square of side size x the particle's size channel on its position,
  // coloured with alpha = colour alpha x alpha channel x alphaFactor.
  void SetParticleQuad(int32_t layer, int32_t quad, const ParticleState& particle, float size, float alphaFactor,
                       const ColorWithTransparency& colour);
  // width x height times the size channel, turned by the angle channel;
  // always into layer 0 (the first argument is not used).
  void SetRotatedParticleQuad(int32_t unusedLayer, int32_t quad, const ParticleState& particle, float width,
                              float height, float alphaFactor, const ColorWithTransparency& colour);

  QuadLayer& Layer(int32_t i) { return layers_[size_t(i)]; }
  const QuadLayer& Layer(int32_t i) const { return layers_[size_t(i)]; }
  int32_t Count(int32_t i) const { return counts_[size_t(i)]; }
  void SetCount(int32_t i, int32_t n) { counts_[size_t(i)] = n; }
  const std::vector<BoundsRect>& QuadRects(int32_t i) const { return rects_[size_t(i)]; }

  ZQ_ParticleGenerator* Generator() const { return generator_; }

 protected:
  // The generator attaches again, as when the object was built.
  void StartAgain() override;

 private:
  std::vector<QuadLayer> layers_;
  std::vector<std::vector<BoundsRect>> rects_;
  std::vector<int32_t> counts_;
  ZQ_ParticleGenerator* generator_;  // owned by the base
  bool drawn_ = true;            // the frame's drawn area had room for the passes
  DrawnQuads* area_ = nullptr;   // while the generator updates
  float size_bound_ = std::numeric_limits<float>::infinity();  // the document's, while it updates
  DrawnShare drawn_share_;
};
