#pragma once
// The splash and the spray: particles started anywhere in a rectangle, or
// in a pie-shaped sector around a point, and sent off in random directions
// of a second sector, living a time given directly. The splash throws a
// fixed count over each rise of its time line; the spray throws at a rate,
// and is the base of the fog and the bokeh lights.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/emitters.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"

class TPX_SplashPtclSys : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_SplashPtclSys";
  static constexpr uint32_t kVersion = 2;
  // The sector emitter's opening when the splash is newly placed.
  static constexpr uint32_t kPlacedSectorWidth = 90;

  TPX_SplashPtclSys() = default;
  TPX_SplashPtclSys(const TPX_SplashPtclSys&) = default;

  // No warm-up: the list starts empty and the count again.
  void Reset() override;
  // Position oscillations on, the base's steps, one batch; a new object
  // (one that keeps no GUID) takes the whole screen: the rectangle, and a
  // quarter circle around its middle as wide as half the screen.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<TPX_SplashPtclSys>(*this); }
  // The burst's rule with the splash's count.
  void EmitParticles(ParticleList& out, float dt) override;

  // n new particles from the chosen emitter (the sector when the choice is
  // not 0), each set up, appended to Particles(); out holds them. No more
  // than the list has room for.
  void EmitCount(ParticleList& out, int32_t n);
  // Age over the lifetime, straight motion, a velocity drawn in the
  // direction sector.
  void InitParticle(ZQ_SafePtr<Particle>& p) const;

  // --- record ------------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ----------------------------------------------------------
  TPX_RectImitter& RectEmitter() { return rect_emitter_; }
  const TPX_RectImitter& RectEmitter() const { return rect_emitter_; }
  TPX_SectorImitter& SectorEmitter() { return sector_emitter_; }
  const TPX_SectorImitter& SectorEmitter() const { return sector_emitter_; }
  MediaParamT<int>& EmitterChoice() { return choice_; }
  const MediaParamT<int>& EmitterChoice() const { return choice_; }
  MediaParamT<unsigned>& Count() { return count_; }
  const MediaParamT<unsigned>& Count() const { return count_; }
  // Hundredths of a second.
  TimeParam& Lifetime() { return lifetime_; }
  const TimeParam& Lifetime() const { return lifetime_; }
  // The start velocities: the angle ± the width, in degrees.
  MediaSector& Direction() { return direction_; }
  const MediaSector& Direction() const { return direction_; }
  // Units per second.
  UINTSclaleTo<float>& ParticleSpeed() { return speed_; }
  const UINTSclaleTo<float>& ParticleSpeed() const { return speed_; }
  int32_t Emitted() const { return emitted_; }

 protected:
  // The fade times and flags of the first records, as a lifetime and
  // envelopes; the particles then fly in every direction, standing still.
  void ReadFirstFades(ArchiveHolder& ar);

  TPX_RectImitter rect_emitter_;
  TPX_SectorImitter sector_emitter_;
  MediaParamT<int> choice_{0};
  MediaParamT<unsigned> count_{0u};
  TimeParam lifetime_;
  MediaSector direction_;
  UINTSclaleTo<float> speed_;
  int32_t emitted_ = 0;  // since the line was last off; not stored
};

// The splash at a rate: the counter's share of value x dt each step.
class TPX_SprayPtclSys : public TPX_SplashPtclSys {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_SprayPtclSys";
  static constexpr uint32_t kVersion = 2;

  TPX_SprayPtclSys() = default;
  TPX_SprayPtclSys(const TPX_SprayPtclSys&) = default;

  // The base's warm-up.
  void Reset() override { TPX_ParticleSystemCtrl::Reset(); }
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<TPX_SprayPtclSys>(*this); }
  void EmitParticles(ParticleList& out, float dt) override;

  void SaveRecord(ArchiveHolder& ar) const;
  // Version 1 carries a rectangle and the first fade times inline; any
  // other is 2.
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  TPX_EvenImitter& Counter() { return counter_; }
  const TPX_EvenImitter& Counter() const { return counter_; }

 private:
  TPX_EvenImitter counter_;
};
