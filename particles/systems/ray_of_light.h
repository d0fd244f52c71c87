#pragma once
// Soft rays of light falling from the top edge of a quad to its bottom
// edge, wider at the bottom, fading towards both ends and near the quad's
// sides; each fades in and out over its life, drifts slowly sideways and is
// replaced when it dies, so their number stays. A ray's position is not a
// point on the screen but a place u across the quad (0 the right side, 1
// the left); the system writes each ray's strip of three quads itself.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"
#include "scene/resman/document_budget.h"

class ZQ_RayOfLight : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_RayOfLight";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kMaxRays = 16384;
  static constexpr int32_t kQuadsPerRay = 3;

  ZQ_RayOfLight();
  ZQ_RayOfLight(const ZQ_RayOfLight&) = default;

  // The base's steps, one batch; a new object (one that keeps no GUID)
  // takes 80 % of the screen, its top edge narrowed to 60 % of its width.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The base's, and the rays' share.
  void Stop() override;
  // The clock, the rays advanced twice and topped up, their strips
  // written into batch 0.
  void Update(double t) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<ZQ_RayOfLight>(*this); }
  // New rays until there are RayTarget(); out stays empty.
  void EmitParticles(ParticleList& out, float dt) override;

  // The ray count, at most kMaxRays.
  int32_t RayTarget() const;
  // Batch 0: three quads per ray of the list, in its order, as far as the
  // frame's drawn area reaches; none without a texture-frame record.
  void FillRays();
  // How much a ray at u shows near the quad's sides: 0 .. 1.
  float EdgeFactor(float u) const;

  // --- record ------------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values ------------------------------------------------------------------------
  // Corners 0 left top, 1 left bottom, 2 right top, 3 right bottom.
  MediaQuad& Quad() { return quad_; }
  const MediaQuad& Quad() const { return quad_; }
  MediaParamT<unsigned>& RayCount() { return ray_count_; }
  const MediaParamT<unsigned>& RayCount() const { return ray_count_; }
  // Tenths of a second.
  TPX_JitterParam& Lifetime() { return lifetime_; }
  const TPX_JitterParam& Lifetime() const { return lifetime_; }
  // Scene units at the top edge.
  TPX_JitterParam& Width() { return width_; }
  const TPX_JitterParam& Width() const { return width_; }
  // Places across the quad per second.
  TPX_JitterParam& Drift() { return drift_; }
  const TPX_JitterParam& Drift() const { return drift_; }
  // The width at the bottom over the width at the top.
  UINTSclaleTo<float>& Widening() { return widening_; }
  const UINTSclaleTo<float>& Widening() const { return widening_; }
  // Parts of a ray's length, from the top and from the bottom, over which
  // it fades in and out.
  UINTSclaleTo<float>& TopFade() { return top_fade_; }
  const UINTSclaleTo<float>& TopFade() const { return top_fade_; }
  UINTSclaleTo<float>& BottomFade() { return bottom_fade_; }
  const UINTSclaleTo<float>& BottomFade() const { return bottom_fade_; }
  // The part of the places next to each side over which rays fade out.
  UINTSclaleTo<float>& EdgeFade() { return edge_fade_; }
  const UINTSclaleTo<float>& EdgeFade() const { return edge_fade_; }
  // Stored and copied; nothing depends on it.
  MediaParamT<int>& IntValue() { return int_value_; }
  const MediaParamT<int>& IntValue() const { return int_value_; }

 private:
  MediaQuad quad_;
  MediaParamT<unsigned> ray_count_{0u};
  TPX_JitterParam lifetime_;
  TPX_JitterParam width_;
  TPX_JitterParam drift_;
  UINTSclaleTo<float> widening_;
  UINTSclaleTo<float> top_fade_;
  UINTSclaleTo<float> bottom_fade_;
  UINTSclaleTo<float> edge_fade_;
  MediaParamT<int> int_value_{0};
  DocumentBudget::Grant ray_grant_;  // the rays the document's budget leaves
  DrawnShare drawn_share_;           // FillRays' part of the frame's drawn area
};
