#pragma once
// The burst and the fountain: particles thrown out of one point into a
// sector of directions, flying straight until they have covered a range.
// The burst throws a fixed count over each rise of its time line; the
// fountain throws at a rate, and is the base of the fire, smoke, fire
// stream, water jet and light beams. The per-particle set-up here is the
// one every fountain-derived class uses or extends.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/emitters.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"

// --- what the burst family shares ---------------------------------------------
// The time line's value (1 without a line, 0 when it is not a number).
float TimeLineValueOf(const TPX_SmartTiming& timing);
// The burst rule of a count: emitted starts again while the line is off;
// then what value x count lacks of emitted, at least 0 and at most
// kMaxParticles, is due and counted in emitted.
int32_t CountDueAndTake(const TPX_SmartTiming& timing, uint32_t count, int32_t& emitted);
// How many of `wanted` still fit into the list and the document's budget.
int32_t RoomLeft(ParticleList& particles, int32_t wanted);
// Seconds a particle takes over a range at a speed: range / speed, or
// range when the speed is not above 0 (then it stands still).
float RangeLifetime(uint32_t range, float speed);
// Three floats; one that is not a number reads as 0.
math::Vec3 ReadPoint(ArchiveHolder& ar);
void WritePoint(ArchiveHolder& ar, math::Vec3 p);
// Angle and width (two uint32), stored straight; the direction follows
// the angle.
void ReadSector(ArchiveHolder& ar, MediaSector& sector);
void WriteSector(ArchiveHolder& ar, const MediaSector& sector);
// An envelope's rise end and fall start (percent), each told where it
// changes.
void SetRiseAndFall(AgeEnvelope& envelope, uint32_t riseEnd, uint32_t fallStart);

class TPX_BurstPtclSys : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_BurstPtclSys";
  static constexpr uint32_t kVersion = 4;
  static constexpr float kSpeedScale = 4.0f;

  TPX_BurstPtclSys();
  TPX_BurstPtclSys(const TPX_BurstPtclSys&) = default;

  // No warm-up: the list starts empty and the count again.
  void Reset() override;
  // Position oscillations on, the base's steps, one batch; a new object
  // (one that keeps no GUID) is placed at the middle of the screen.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<TPX_BurstPtclSys>(*this); }
  // What the time line's value lacks of the count; dt plays no part, so the
  // first step throws the whole count of a continuous line even when it is
  // a step of 0.
  void EmitParticles(ParticleList& out, float dt) override;

  // n new particles at the centre, each set up by the class that runs,
  // appended to Particles(); out holds them. No more than the list has
  // room for.
  void EmitCount(ParticleList& out, int32_t n);
  // Age over the range, straight motion, start point and velocity in the
  // sector (or converging on its focus), channel 2 at 0.
  virtual void InitParticle(ZQ_SafePtr<Particle>& p);

  // --- record ------------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ----------------------------------------------------------
  TPX_PointImitter& Emitter() { return emitter_; }
  const TPX_PointImitter& Emitter() const { return emitter_; }
  MediaParamT<unsigned>& Count() { return count_; }
  const MediaParamT<unsigned>& Count() const { return count_; }
  // Stored x 4: units per second.
  UINTSclaleTo<float>& ParticleSpeed() { return speed_; }
  const UINTSclaleTo<float>& ParticleSpeed() const { return speed_; }
  MediaParamT<unsigned>& Range() { return range_; }
  const MediaParamT<unsigned>& Range() const { return range_; }
  // Not 0: directions tilt out of the screen's plane too.
  MediaParamT<int>& Depth() { return depth_; }
  const MediaParamT<int>& Depth() const { return depth_; }
  MediaSector& Sector() { return sector_; }
  const MediaSector& Sector() const { return sector_; }
  MediaParamT<int>& Focus() { return focus_; }
  const MediaParamT<int>& Focus() const { return focus_; }
  MediaParamT<unsigned>& Spread() { return spread_; }
  const MediaParamT<unsigned>& Spread() const { return spread_; }
  int32_t Emitted() const { return emitted_; }

  // The sector's main direction on the screen, whose y axis points down:
  // its angles turn counter-clockwise.
  math::Vec3 ScreenDirection() const;
  // Seconds a particle takes over the range: range / speed, or range when
  // the speed is not above 0 (then it stands still).
  float Lifetime() const;

 protected:
  // The gravity fields of records before version 4 and of the fountain's
  // first, into the appearance.
  void ReadOldGravity(ArchiveHolder& ar);
  // The envelopes records before version 3 had fixed.
  void ForceOldEnvelopes();
  // Speed (told), range, depth switch and sector, as every version stores
  // them.
  void ReadMotion(ArchiveHolder& ar);

  TPX_PointImitter emitter_;
  MediaParamT<unsigned> count_{0u};
  UINTSclaleTo<float> speed_;
  MediaParamT<unsigned> range_{0u};
  MediaParamT<int> depth_{0};
  MediaSector sector_;
  MediaParamT<int> focus_{0};
  MediaParamT<unsigned> spread_{0u};
  int32_t emitted_ = 0;  // since the line was last off; not stored
};

// The burst at a rate: the counter's share of value x dt each step.
class TPX_FontainPtclSys : public TPX_BurstPtclSys {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_FontainPtclSys";
  static constexpr uint32_t kVersion = 2;

  TPX_FontainPtclSys() = default;
  TPX_FontainPtclSys(const TPX_FontainPtclSys&) = default;

  // The base's warm-up.
  void Reset() override { TPX_ParticleSystemCtrl::Reset(); }
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<TPX_FontainPtclSys>(*this);
  }
  void EmitParticles(ParticleList& out, float dt) override;

  void SaveRecord(ArchiveHolder& ar) const;
  // Version 1 carries the old burst fields inline; any other is 2.
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  TPX_EvenImitter& Counter() { return counter_; }
  const TPX_EvenImitter& Counter() const { return counter_; }

 private:
  TPX_EvenImitter counter_;
};
