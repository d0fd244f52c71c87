#pragma once
// The stream: particles emitted at a rate along one edge of a quad (P2 to
// P0) and sent each towards the opposite edge (P3 to P1), a little off the
// line straight across, at a jittered speed: a broad stream crossing the
// quad. The second smoke is the stream turned upside down when it is
// first placed, so that it rises.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/emitters.h"
#include "particles/core/particle_system_ctrl.h"
#include "particles/systems/system_variant.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"

class ZQ_StreamPtclSys : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_StreamPtclSys";
  static constexpr uint32_t kVersion = 1;
  static constexpr float kSpeedScale = 2.0f;
  // A share of the quad's width.
  static constexpr float kDeviationScale = 0.002f;
  // The quad of a new stream: this share of the screen around its middle.
  static constexpr float kPlacedShare = 0.8f;

  ZQ_StreamPtclSys();
  ZQ_StreamPtclSys(const ZQ_StreamPtclSys&) = default;

  // The base's steps, one batch; a new object (one that keeps no GUID)
  // takes the middle of the screen, flowing from its top edge down. The
  // appearance's flags stay.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<ZQ_StreamPtclSys>(*this); }
  // The counter's share of value x dt, straight into Particles(), the i-th
  // of n already advanced by i x dt / n: out stays empty, since there is
  // nothing left to spread over the step.
  void EmitParticles(ParticleList& out, float dt) override;

  // --- record ------------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  // Every version reads as the first. The speed and its jitter come twice;
  // the second pair wins.
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values --------------------------------------------------------------------------
  TPX_EvenImitter& Counter() { return counter_; }
  const TPX_EvenImitter& Counter() const { return counter_; }
  // P0 top-left, P1 bottom-left, P2 top-right, P3 bottom-right.
  MediaQuad& Quad() { return quad_; }
  const MediaQuad& Quad() const { return quad_; }
  // Hundredths of a second.
  TimeParam& Lifetime() { return lifetime_; }
  const TimeParam& Lifetime() const { return lifetime_; }
  // Stored x 2: units per second; its jitter (a percentage) lets a
  // particle go as slowly as 1 - percent / 100 of it.
  TPX_JitterParam& ParticleSpeed() { return speed_; }
  const TPX_JitterParam& ParticleSpeed() const { return speed_; }
  // How far, as a share of the far edge, a target may lie from the point
  // straight across.
  UINTSclaleTo<float>& Deviation() { return deviation_; }
  const UINTSclaleTo<float>& Deviation() const { return deviation_; }

 private:
  TPX_EvenImitter counter_;
  MediaQuad quad_;
  TimeParam lifetime_;
  TPX_JitterParam speed_;
  UINTSclaleTo<float> deviation_;
};

// The stream rising: a new one has the quad's top and bottom corners
// exchanged. Its own three values are stored and copied; nothing reads
// them.
class ZQ_PtclSmoke2 : public SystemVariant<ZQ_PtclSmoke2, ZQ_StreamPtclSys> {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_PtclSmoke2";
  static constexpr uint32_t kVersion = 1;

  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;

  // Two unsigned values and an int.
  void SaveOwnFields(ArchiveHolder& ar) const;
  void LoadOwnFields(ArchiveHolder& ar);

  MediaParamT<unsigned>& SpareValue(unsigned i) { return spare_values_[i & 1]; }
  const MediaParamT<unsigned>& SpareValue(unsigned i) const { return spare_values_[i & 1]; }
  int32_t SpareInt() const { return spare_int_; }
  void SetSpareInt(int32_t v) { spare_int_ = v; }

 private:
  MediaParamT<unsigned> spare_values_[2];  // each 0
  int32_t spare_int_ = 0;
};
