#pragma once
// Rain on a window pane: drops land at random places of a glass quad and
// fade in, some run off at once in one direction, drops that touch merge
// into one bigger drop that runs, running drops slow down and stop at
// random and lose a little water, and drops that leave the glass vanish.
// Each drop is one particle drawn as one quad, showing one quadrant of its
// picture used as a 2 x 2 atlas. The rain is the only system whose
// particles act on each other, through the pair pass.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "document/class_registry.h"
#include "particles/core/emitters.h"
#include "particles/core/pair_pass.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"

namespace rain {
// The drop states in Particle::flags.
inline constexpr uint32_t kAbsorbed = 1u;  // merging into another drop
inline constexpr uint32_t kLanding = 2u;
inline constexpr uint32_t kRunning = 4u;
}  // namespace rain

// Slides the drop onto its landing spot and fades it in.
class IPR_RainFall : public InnerParticleRoutine {
 public:
  static constexpr float kLandingTime = 0.15f;
  // Sets the landing bit and channel 2 to 0; the drop's position becomes
  // the spot, and the drop starts 10 x channel 1 offsets before it.
  IPR_RainFall(Particle& p, math::Vec3 offset);
  bool Apply(float dt, Particle& p) override;

  math::Vec3 Spot() const { return spot_; }
  float Remaining() const { return remaining_; }

 private:
  math::Vec3 spot_;
  float remaining_ = kLandingTime;
};

// The running of a landed drop that runs: pulled by the run vector against
// a friction that grows as the drop shrinks, never backwards, losing water
// down to a floor; its friction and the interval it keeps it are drawn
// again at each interval's end.
class IPR_RainDynamic : public InnerParticleRoutine {
 public:
  static constexpr float kDriestSize = 0.7f;
  // Two random draws: the friction, then the interval.
  explicit IPR_RainDynamic(math::Vec3 run);
  bool Apply(float dt, Particle& p) override;

  float Friction() const { return friction_; }
  float Interval() const { return interval_; }

 private:
  void Draw();

  math::Vec3 run_;
  math::Vec3 remembered_;  // written, never read
  float friction_ = 0.0f;
  float interval_ = 0.0f;
  float timer_ = 0.0f;
};

// The glass border: a drop that has landed and lies outside dies.
class IPR_RainInteractionRoutine : public IPR_InteractionRoutine {
 public:
  bool Apply(float dt, Particle& p) override;
};

class PRA_Die : public RoutineAction {
 public:
  bool Execute(Particle&, ZQ_SafePtr<Particle>&) override { return false; }
};

// The pair pass's action: p, when neither drop is landing or merging,
// starts to merge into q and stops.
class PRA_RainMerge : public RoutineAction {
 public:
  static constexpr float kMergeTime = 0.1f;
  bool Execute(Particle& p, ZQ_SafePtr<Particle>& other) override;
  // Merges started (each makes a routine), counted by the system's step.
  uint64_t started = 0;
};

// Slides the absorbed drop into the other and fades it out; at the end
// their volumes add up in the other, which runs, and the absorbed one dies.
class IPR_RainMerge : public InnerParticleRoutine {
 public:
  static constexpr float kLargestSize = 1.3f;
  IPR_RainMerge(ZQ_SafePtr<Particle> into, float time) : into_(std::move(into)), remaining_(time) {}
  bool Apply(float dt, Particle& p) override;

 private:
  ZQ_SafePtr<Particle> into_;
  float remaining_;
};

class ZQ_RainOnGlass : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_RainOnGlass";
  static constexpr uint32_t kVersion = 1;
  // Drops of one system at most: the pair pass stays bounded.
  static constexpr int32_t kMaxDrops = 8192;
  // The half-size of a drop's box is channel 1 x size x kOverlap / 2.
  static constexpr float kOverlap = 0.9f;

  ZQ_RainOnGlass();
  // Every value; the interaction routine is shared.
  ZQ_RainOnGlass(const ZQ_RainOnGlass&) = default;

  // Size and alpha from channels 1 and 2, the base's steps, one batch; a
  // new object (one that keeps no GUID) covers the screen with its glass.
  // The drops get a new border routine for the glass.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The base's, the landing drops and the pair pass's room.
  void Stop() override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<ZQ_RainOnGlass>(*this); }
  // The drops advanced once more, merged, and the new ones landing; out
  // stays empty (new drops are not spread over the step).
  void EmitParticles(ParticleList& out, float dt) override;
  float GetWarmUpTime() const override { return 15.0f; }
  // The particle step, counted as what it does: every drop advanced twice,
  // each box the pair pass looked at, and the new drops and the merges
  // started, each of which makes routines as a birth does.
  uint64_t WarmUpStep(float dt) override;

  // A new drop at its landing spot set up: its quadrant, its routines,
  // running at once or not, its size and angle.
  void InitDrop(Particle& p) const;
  // (dx, -dy, dz) of the run direction: its angles turn counter-clockwise
  // on the screen, whose y points down.
  math::Vec3 RunVector() const;

  // --- record ------------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ----------------------------------------------------------
  TPX_RectImitter& Glass() { return glass_; }
  const TPX_RectImitter& Glass() const { return glass_; }
  TPX_EvenImitter& Counter() { return counter_; }
  const TPX_EvenImitter& Counter() const { return counter_; }
  // The acceleration of running drops.
  UINTSclaleTo<float>& RunSpeed() { return run_speed_; }
  const UINTSclaleTo<float>& RunSpeed() const { return run_speed_; }
  MediaDirection& RunDirection() { return run_direction_; }
  const MediaDirection& RunDirection() const { return run_direction_; }
  const ZQ_SafePtr<InnerParticleRoutine>& InteractionRoutine() const { return interaction_; }

 private:
  TPX_RectImitter glass_;
  TPX_EvenImitter counter_;
  UINTSclaleTo<float> run_speed_;
  MediaDirection run_direction_;
  ZQ_SafePtr<InnerParticleRoutine> interaction_;

  // Not stored.
  PRA_RainMerge merge_;
  ParticleList new_drops_;  // kept, so a step allocates no list
  PairScratch pairs_;
  uint64_t step_work_ = 0;  // the last emission's pair pass and new drops, in particle steps
};
