#pragma once
// TPX_ParticleSystemCtrl: the document side of every emitter-based particle
// system. It holds the appearance, a speed with the system clock, the live
// particles in drawing order and its render object, and fixes the frame
// order all systems share: clock step, appearance clocks, particle step and
// emission, quad fill, drawing with the blend technique. A system derives
// from it with its emitter pair, EmitParticles, Clone, AttachRenderObject
// (the base's steps, then its batches) and its record, which ends with this
// one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/particle.h"
#include "particles/core/particle_appearance.h"
#include "scene/objects/scene_object.h"
#include "scene/params/scaled_param.h"

class TPX_ParticleSystemMech;
class ZQ_ABRender;

class TPX_ParticleSystemCtrl : public ZQ_ABObj_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_ParticleSystemCtrl";
  static constexpr uint32_t kVersion = 5;
  static constexpr int32_t kKind = 8;
  // Warm-up steps are this long; a warm-up lasts at most kMaxWarmUpTime.
  static constexpr float kWarmUpStep = 0.1f;
  static constexpr float kMaxWarmUpTime = 60.0f;
  static constexpr int32_t kMaxWarmUpSteps = 601;
  // The work of a warm-up's steps (WarmUpStep) is taken from the
  // document's budget of warm-up steps, which every warm-up of one start of
  // a slide shares; a warm-up ends when it runs out, and once it is spent
  // no warm-up of that start takes a step. A birth costs as much as this
  // many steps (its routines are made; measured, about 8 to 10). A system
  // outside a document has a budget of that size to itself. The budget is
  // every step of a list at its cap born anew at each step, so the
  // warm-ups of systems whose particles fit in the document's particle
  // budget together take every step however they churn, and only systems
  // that each fill it with particles that die (the same particles paid for
  // again and again) meet it.
  static constexpr uint64_t kWarmUpBirthSteps = 16;

  // Default appearance, speed 100 % with scale 0.01, no particles.
  TPX_ParticleSystemCtrl();
  // Values, clock and render-object pointer; the particles are shared.
  TPX_ParticleSystemCtrl(const TPX_ParticleSystemCtrl&) = default;
  TPX_ParticleSystemCtrl& operator=(const TPX_ParticleSystemCtrl&) = delete;
  ~TPX_ParticleSystemCtrl() override;

  // --- scene-object operations ---------------------------------------------
  // A continuous time line warms up from where the particles are; any other
  // kind starts again empty.
  void Reset() override;
  // The slide stops: the particles, their room and the glow targets go,
  // with the particles' share of the document's budget, and the clocks
  // start again. Systems with more lists or targets free them too.
  void Stop() override;
  int32_t GetKind() const override { return kKind; }
  // A TPX_ParticleSystemMech on a clone.
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;

  // --- the particle systems' operations ----------------------------------------
  // Draws that sample the slide drawn so far: 1 for a screen glow that
  // draws this frame.
  virtual int32_t NeedsBackground() const;
  // Keeps the render object, loads the frames and effects. Makes no batch:
  // each system sizes its render object's batches after this.
  virtual void AttachRenderObject(TPX_ParticleSystemMech* mech);
  // The clock to object time t, the appearance's clocks, the particle step,
  // then one quad per particle into batch 0.
  virtual void Update(double t);
  // The background first when the glow screens onto it, the glow, then
  // batch 0 with the blend technique.
  virtual void Render(ZQ_ABRender& light, int32_t* backgroundUsers);
  virtual bool HitTest(float, float) const { return false; }
  virtual std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const = 0;
  // The step's new particles, in creation order, in out; they are also put
  // into Particles() where the system wants them drawn.
  virtual void EmitParticles(ParticleList& out, float dt) = 0;
  // Seconds a continuous system simulates before it is first shown.
  virtual float GetWarmUpTime() const { return 5.0f; }

  // Advances and drops the particles, emits, and spreads the new ones over
  // the step: the i-th of n is advanced by i x dt / n.
  void StepParticles(float dt);
  // One step of the warm-up: the particle step. A system with particles
  // outside the list moves them here too. Returns the step's work in
  // particle steps, which bounds the warm-up's: the particles it moved,
  // and kWarmUpBirthSteps more for each it made (a system whose step costs
  // more a particle counts what it does).
  virtual uint64_t WarmUpStep(float dt) {
    StepParticles(dt);
    return particles_.Size() + kWarmUpBirthSteps * uint64_t(BirthsInStep());
  }
  // Batch 0 as plain squares of the first frame's pixel size x scale x
  // channel 1 around each position, coloured by channel 2.
  void FillPlainQuads(float scale);
  // How many particles the last particle step made (that the list grew by,
  // for a system that puts them there itself).
  size_t BirthsInStep() const { return born_in_step_; }

  // --- record ------------------------------------------------------------------
  // The last block of every system's record.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ----------------------------------------------------------
  ParticleAppearance& Appearance() { return appearance_; }
  const ParticleAppearance& Appearance() const { return appearance_; }
  MediaSpeedParam& Speed() { return speed_; }
  const MediaSpeedParam& Speed() const { return speed_; }
  ParticleList& Particles() { return particles_; }
  const ParticleList& Particles() const { return particles_; }
  TPX_ParticleSystemMech* RenderObject() const { return mech_; }

 protected:
  ParticleAppearance appearance_;
  MediaSpeedParam speed_;
  ParticleList particles_;
  TPX_ParticleSystemMech* mech_ = nullptr;  // not owned

 private:
  // The step's new particles, kept between steps so a frame that emits
  // nothing allocates nothing.
  ParticleList born_;
  size_t born_in_step_ = 0;  // how many the last particle step made
  DrawnShare plain_share_;   // FillPlainQuads' part of the frame's drawn area
};
