#pragma once
// ZQ_ParticleGenerator: the document side of every particle generator. It
// holds the common parameters, the emission origins (stored) and the live
// particles (not stored), and its clock; it gives the frame step, the
// emission along the origins' motion and the default processes of a new
// particle. Its render object is a ZQ_ParticlesObj running a clone.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "objects/generators/particle_state.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/objects/scene_object.h"
#include "scene/resman/document_budget.h"

class ZQ_ParticlesObj;

class ZQ_ParticleGenerator : public ZQ_ABObj_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ParticleGenerator";
  static constexpr uint32_t kVersion = 3;

  ZQ_ParticleGenerator();
  // Values with their scales, the clock and both lists (processes cloned).
  ZQ_ParticleGenerator(const ZQ_ParticleGenerator&) = default;
  ZQ_ParticleGenerator& operator=(const ZQ_ParticleGenerator&) = delete;
  ~ZQ_ParticleGenerator() override = default;

  // A ZQ_ParticlesObj on a clone.
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;

  // --- the generator family's operations ------------------------------------
  virtual void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) = 0;
  // Advances the clock to object time t and applies the processes of the
  // origins, then of the particles, with the step. Subclasses that emit or
  // animate call this first.
  virtual void Update(double t, ZQ_ParticlesObj& object);
  // Sizes the render object's layers and loads what the generator draws with.
  // Attaching again after a Stop starts the generator as when it was built.
  virtual void AttachRenderObject(ZQ_ParticlesObj* object) = 0;
  // The slide stops: the particles go with their share and the origins'
  // share, and the clock is that of a new generator. Subclasses free what
  // they make while playing (their origins, records, slots, target).
  void Stop() override;
  // The shares follow what the lists hold now (the dead gave theirs up).
  void FollowHeldShares() {
    particle_grant_.ShrinkTo(particles_.size());
    origin_grant_.ShrinkTo(origins_.size());
  }
  virtual bool HitTest(float, float) const { return false; }
  virtual bool NeedsBackground() const { return false; }
  // What one Draw's passes over whole targets cover (a target cleared, a
  // target laid over the picture), in screens of the frame's drawn area:
  // the pixels of those targets over the screen's. 0 for quads alone.
  virtual double PassScreens() const { return 0.0; }
  // How many times one Draw draws each of its quads (the passes of the
  // technique they are drawn with): the drawn area counts each that often.
  virtual double QuadDraws() const { return 1.0; }
  // Alpha from the origin, an age limit of the lifetime, a fade to
  // transparent over it and a random start velocity.
  virtual void AttachDefaultProcesses(ParticleState& particle, const ParticleState& origin);
  virtual std::unique_ptr<ZQ_ParticleGenerator> Clone() const = 0;

  // Emits the particles due at generator time `now` along the way every
  // origin moved since the last emission, then marks the origins' new start.
  // With the switch off the count still moves on, but the origins keep
  // their start, so the next emission spreads along the whole way. The
  // particle list grows to at most `room` (a subclass whose particles fill
  // one layer gives that layer's quads); what does not fit is not made.
  void EmitAlongOrigins(double now, size_t room = kMaxGeneratorParticles);

  // The object's time line's value now, 1 without a line.
  float TimeLineValue() const;

  // --- record ------------------------------------------------------------------
  // The last block of every generator's record.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- parameters and state ----------------------------------------------------
  UINTSclaleTo<float>& Lifetime() { return lifetime_; }
  const UINTSclaleTo<float>& Lifetime() const { return lifetime_; }
  PerSecondCounter& EmissionRate() { return emission_rate_; }
  const PerSecondCounter& EmissionRate() const { return emission_rate_; }
  UINTSclaleTo<float>& Size() { return size_; }
  const UINTSclaleTo<float>& Size() const { return size_; }
  UINTSclaleTo<float>& StartSpeed() { return start_speed_; }
  const UINTSclaleTo<float>& StartSpeed() const { return start_speed_; }
  MediaParamT<int>& EmissionSwitch() { return emission_switch_; }
  const MediaParamT<int>& EmissionSwitch() const { return emission_switch_; }
  MediaSpeedParam& Speed() { return speed_; }
  const MediaSpeedParam& Speed() const { return speed_; }

  // The last scaled step and the sum of the steps (the generator time).
  float Step() const { return speed_.Step(); }
  double GeneratorTime() const { return time_; }
  double LastCountTime() const { return last_count_time_; }
  void SetClock(double generatorTime, double lastCountTime) {
    time_ = generatorTime;
    last_count_time_ = lastCountTime;
  }

  // How many of `wanted` more the particle list may take below `cap`, and
  // the document's particle budget leaves; the origins (stars, shells,
  // glyphs: the generator's own quads) likewise from its quad budget.
  size_t ParticleRoom(size_t cap, uint64_t wanted);
  size_t OriginRoom(size_t cap, uint64_t wanted);

  ParticleStateList& Origins() { return origins_; }
  const ParticleStateList& Origins() const { return origins_; }
  ParticleStateList& Particles() { return particles_; }
  const ParticleStateList& Particles() const { return particles_; }

 private:
  UINTSclaleTo<float> lifetime_;
  // Its rate only: the time of the last whole count is kept below, in
  // double like the generator time it is compared with.
  PerSecondCounter emission_rate_;
  UINTSclaleTo<float> size_;
  UINTSclaleTo<float> start_speed_;
  MediaParamT<int> emission_switch_{0};
  // Holds the last step and the last frame time.
  MediaSpeedParam speed_;
  // A wallpaper plays for days: these accumulate in double.
  double time_ = 0.0;
  double last_count_time_ = 0.0;
  ParticleStateList origins_;
  ParticleStateList particles_;
  DocumentBudget::Grant particle_grant_, origin_grant_;
};
