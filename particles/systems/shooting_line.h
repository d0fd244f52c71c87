#pragma once
// The shooting line sends sparks along a spline path at random intervals;
// each spark wobbles sideways as it travels and drags a tapering trail that
// follows the path's curve behind it. The sparks are particles of the list,
// drawn into batch 0 with the particle appearance; the trails are strips
// drawn with the trail's own appearance into batch 1. Every path-following
// routine of the object shares one cursor on the trail segments. The tears
// are the same system under another record.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "document/class_registry.h"
#include "document/safe_ptr.h"
#include "particles/core/emitters.h"
#include "particles/core/particle_batch.h"
#include "particles/core/particle_system_ctrl.h"
#include "particles/systems/line_systems.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/paths/spline_path.h"

// One spark's trail: a head that travels like the spark and never ends, a
// tail that follows trail length behind; neither is in the system's list.
struct ShootingTrail {
  ZQ_SafePtr<Particle> head;
  ZQ_SafePtr<Particle> tail;
  float phase = 0.0f;  // of the wobble, radians

  // The tail first.
  void Release() {
    tail.Release();
    head.Release();
  }
};

class TPX_ShootingLine : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_ShootingLine";
  static constexpr uint32_t kVersion = 2;
  // Samples per span of the trail segments.
  static constexpr int32_t kStepsPerSpan = 100;
  static constexpr int32_t kSparkBatch = 0;
  static constexpr int32_t kTrailBatch = 1;

  TPX_ShootingLine();
  // Every value; no sparks, no trails, segments and a cursor of its own:
  // the sparks' and trails' routines are bound to the original's path,
  // speed and amplitude.
  TPX_ShootingLine(const TPX_ShootingLine& other);

  // The trail's screen glow and multiply, and the sparks' screen glow while
  // they are shown, as far as each draws this frame: 0 to 3.
  int32_t NeedsBackground() const override;
  // The base's steps, two batches, the trail's frames and effects, the
  // curve and the trail segments.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The base's, the trails and the trail's targets.
  void Stop() override;
  // The clock, the sparks (batch 0), then every trail moved and built into
  // batch 1.
  void Update(double t) override;
  // The trails (batch 1), then the sparks (batch 0) when they are shown.
  void Render(ZQ_ABRender& light, int32_t* backgroundUsers) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<TPX_ShootingLine>(*this);
  }
  // The counter's sparks at the first control point, each set up, advanced
  // by dt and put into Particles() with its trail; out stays empty.
  void EmitParticles(ParticleList& out, float dt) override;
  // The time a spark takes over the path; 0 when that is not a number.
  float GetWarmUpTime() const override;
  // The particle step, and every trail's head moved on.
  uint64_t WarmUpStep(float dt) override;

  // A new cursor on the trail segments, then the segments of the path.
  void Retessellate();
  // Channel 6 drawn, the age over the path through the appearance, the
  // wobble, the place on the path; then its trail.
  void SetUpSpark(ZQ_SafePtr<Particle>& spark, float phase);
  // A trail for the spark, unless there are already kMaxParticles.
  void MakeTrail(float phase, const Particle& spark);
  // Factor 6 becomes cos(distance x wobble frequency + phase).
  void AddWobble(float phase, Particle& p) const;

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  // Version 1 has the trail's appearance block and the sparks' the other
  // way round.
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ---------------------------------------------------------
  SplinePath& Path() { return path_; }
  const SplinePath& Path() const { return path_; }
  LineAppearance& TrailAppearance() { return trail_appearance_; }
  const LineAppearance& TrailAppearance() const { return trail_appearance_; }
  // Seconds between sparks.
  TPX_RndImitter& Counter() { return counter_; }
  const TPX_RndImitter& Counter() const { return counter_; }
  // Scene units a second along the path, of the sparks and the trail heads.
  UINTSclaleTo<float>& LineSpeed() { return line_speed_; }
  const UINTSclaleTo<float>& LineSpeed() const { return line_speed_; }
  // The largest sideways displacement from the path, scene units.
  MediaParamT<unsigned>& LateralAmplitude() { return lateral_amplitude_; }
  const MediaParamT<unsigned>& LateralAmplitude() const { return lateral_amplitude_; }
  // How far along the path a tail follows its head.
  MediaParamT<unsigned>& TrailLength() { return trail_length_; }
  const MediaParamT<unsigned>& TrailLength() const { return trail_length_; }
  LineWidthProfile& TrailWidth() { return trail_width_; }
  const LineWidthProfile& TrailWidth() const { return trail_width_; }
  // Radians of wobble per scene unit travelled.
  UINTSclaleTo<float>& WobbleFrequency() { return wobble_frequency_; }
  const UINTSclaleTo<float>& WobbleFrequency() const { return wobble_frequency_; }
  // 0: the sparks are not drawn (their batch is still filled).
  MediaParamT<int>& SparkSwitch() { return spark_switch_; }
  const MediaParamT<int>& SparkSwitch() const { return spark_switch_; }
  // Stored and kept; nothing plays them.
  TPX_MediaFloat& KeptFloat(size_t i) { return kept_floats_[i < 1 ? 0 : 1]; }
  const TPX_MediaFloat& KeptFloat(size_t i) const { return kept_floats_[i < 1 ? 0 : 1]; }
  const SegmentRecords& Segments() const { return *segments_; }
  const ZQ_SafePtr<PathCursor>& CursorHolder() const { return cursor_; }
  const std::vector<ShootingTrail>& Trails() const { return trails_; }

 private:
  // Steps 4 to 6 of the frame: the trails moved, the spent ones dropped,
  // batch 1 written, its quads past the frame's drawn area covering
  // nothing.
  void UpdateTrails(float step);
  // One trail's strip from quad k on, at most up to the capacity; the quads
  // written.
  int32_t BuildTrailStrip(const ShootingTrail& trail, ParticleBatch& batch, int32_t k, DrawnQuads& area) const;

  SplinePath path_;
  LineAppearance trail_appearance_;
  TPX_RndImitter counter_;
  UINTSclaleTo<float> line_speed_;
  MediaParamT<unsigned> lateral_amplitude_{0u};
  MediaParamT<unsigned> trail_length_{0u};
  LineWidthProfile trail_width_;
  UINTSclaleTo<float> wobble_frequency_;
  MediaParamT<int> spark_switch_{0};
  TPX_MediaFloat kept_floats_[2] = {TPX_MediaFloat(0.0f), TPX_MediaFloat(0.0f)};
  std::shared_ptr<SegmentRecords> segments_;
  ZQ_SafePtr<PathCursor> cursor_;
  // In emission order. A vector that keeps its room: a frame that makes
  // and drops trails asks the heap for nothing once it has held as many.
  std::vector<ShootingTrail> trails_;
  DrawnShare trail_share_;  // the trails' part of the frame's drawn area
};

// The shooting line under the name "TPX_Tears": its record is its own
// header followed by a whole shooting line's.
class TPX_Tears : public TPX_ShootingLine {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_Tears";
  static constexpr uint32_t kVersion = 1;

  TPX_Tears() = default;
  TPX_Tears(const TPX_Tears&) = default;

  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<TPX_Tears>(*this); }

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO
};
