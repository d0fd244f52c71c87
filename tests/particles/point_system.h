#pragma once
// A particle system that exists only in the tests and the benchmarks: a
// point emitter with an even counter; each particle lives a fixed time and
// flies off in a random direction at a fixed speed. It is the smallest
// system the base allows, and shows what every system adds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/archive_holder.h"
#include "document/class_registry.h"
#include "document/numeric_helpers.h"
#include "particles/core/emitters.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system.h"
#include "particles/core/particle_system_ctrl.h"

class TestPointSystem : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TestPointSystem";
  static constexpr uint32_t kVersion = 1;

  TestPointSystem() = default;
  TestPointSystem(const TestPointSystem&) = default;

  void AttachRenderObject(TPX_ParticleSystemMech* mech) override {
    TPX_ParticleSystemCtrl::AttachRenderObject(mech);
    mech->ResizeBatches(1);
  }
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<TestPointSystem>(*this); }
  void EmitParticles(ParticleList& out, float dt) override {
    ++emissions;
    if (most > 0) {
      const size_t n = std::min(size_t(std::max(counter.CountToEmit(dt), 0)), most - std::min(most, particles_.Size()));
      emitter.CreateParticles(out, static_cast<int32_t>(n > 0 ? particles_.RoomInBudget(n) : 0));
    } else {
      EmitFromPair(emitter, counter, out, dt);
    }
    for (ParticleList::Holder p : out) {
      p->AddRoutine(MakeRoutine<IPR_Kinematic>());
      appearance_.InitParticle(p, MakeAgeRoutine<IPR_ConstantAge>(lifetime));
      RandomDirectionInArc(p->velocity, speed, 0.0f, 360.0f);
      particles_.PushBack(p);
    }
  }
  float GetWarmUpTime() const override { return warmUp; }

  // Point x, y, z, rate, lifetime, speed, then the base record.
  void SaveRecord(ArchiveHolder& ar) const {
    ar.WriteRecordHeader(kClassName, kVersion);
    const math::Vec3 at = emitter.Point().Value();
    ar->WriteFloat(at.x);
    ar->WriteFloat(at.y);
    ar->WriteFloat(at.z);
    ar->WriteUInt(counter.Rate().Value());
    ar->WriteFloat(lifetime);
    ar->WriteFloat(speed);
    TPX_ParticleSystemCtrl::SaveRecord(ar);
  }
  void LoadFields(ArchiveHolder& ar, uint32_t) {
    math::Vec3 at;
    at.x = ar.Read<float>();
    at.y = ar.Read<float>();
    at.z = ar.Read<float>();
    emitter.Point().Store(at);
    counter.Rate().SetValue(ar.Read<uint32_t>());
    lifetime = ar.Read<float>();
    speed = ar.Read<float>();
    TPX_ParticleSystemCtrl::LoadRecord(ar);
  }
  DP_RECORD_IO

  TPX_PointImitter emitter;
  TPX_EvenImitter counter;
  float lifetime = 5.0f;
  float speed = 50.0f;
  float warmUp = 5.0f;
  // When not 0: births at most the room the list, the document's particle
  // budget (as the document's systems emit) and this many leave.
  size_t most = 0;
  // Calls of EmitParticles: one per particle step.
  int32_t emissions = 0;
};

inline TestPointSystem& PointSystemOf(const TPX_ParticleSystemMech& mech) {
  return *static_cast<TestPointSystem*>(mech.Control());
}

inline std::unique_ptr<TPX_ParticleSystemMech> MakeMech(const TPX_ParticleSystemCtrl& system) {
  std::unique_ptr<ZQ_ABObj> r = system.CreateRenderObject();
  return std::unique_ptr<TPX_ParticleSystemMech>(static_cast<TPX_ParticleSystemMech*>(r.release()));
}
