#pragma once
// ZQ_ParticleOriginGenerator: a static generator that releases emission
// records from its position at a steady rate into a direction sector. A
// record is a small moving object with a life, a velocity, two quad axes,
// a size, an alpha and an ordered list of routines that change it every
// step. The generator keeps a clock of its own (on the origin speed), its
// records and the time since the last release. The smoke draws its records
// as puffs; the fireworks use only the parameters and the clock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "objects/generators/static_generator.h"
#include "platform/math.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"
#include "scene/render/mesh.h"
#include "scene/resman/document_budget.h"

// One released object. Its routines are held in place, so releasing one
// allocates nothing.
class EmissionRecord {
 public:
  // Changes the record over a step of dt seconds, with the entry's arguments.
  using Routine = void (*)(EmissionRecord& record, float dt, const float* args);
  static constexpr size_t kMaxRoutines = 8;
  static constexpr size_t kMaxArguments = 2;
  struct Entry {
    Routine routine = nullptr;
    std::array<float, kMaxArguments> args{};
  };

  // Position and velocity by the acceleration.
  static void Move(EmissionRecord& r, float dt, const float* args);
  // Size at args[0] a second.
  static void GrowSize(EmissionRecord& r, float dt, const float* args);
  // Alpha up at args[0] a second while the life is above args[1].
  static void FadeIn(EmissionRecord& r, float dt, const float* args);
  // Alpha down at args[0] a second while the life is below args[1].
  static void FadeOut(EmissionRecord& r, float dt, const float* args);
  // Both axes turned about Z at args[0] degrees a second, kept unit length.
  static void Turn(EmissionRecord& r, float dt, const float* args);

  // Appended after the others; a full list, or arguments past the room,
  // are dropped.
  void AddRoutine(Routine routine, std::initializer_list<float> args = {});
  // Every routine in order.
  void RunRoutines(float dt);
  std::span<const Entry> Routines() const { return {routines_.data(), count_}; }

  float life = -1.0f;  // seconds left
  math::Vec3 position;
  math::Vec3 velocity{0.0f, -200.0f, 0.0f};  // pixels per second
  math::Vec3 acceleration;
  math::Vec3 axisA;  // the quad's first axis
  math::Vec3 axisB;  // and its second
  float size = 100.0f;  // factor on the origin size
  float alpha = 1.0f;   // factor on the colour's alpha

 private:
  std::array<Entry, kMaxRoutines> routines_{};
  size_t count_ = 0;
};

class ZQ_ParticleOriginGenerator : public ZQ_StaticGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ParticleOriginGenerator";
  static constexpr uint32_t kVersion = 2;
  // The records one layer draws; no more are released.
  static constexpr size_t kMaxRecords = size_t(kMaxQuadsPerMesh);

  // Origin lifetime in 1/25 s, origin speed 0.02 (stored 1), sector 0 wide.
  ZQ_ParticleOriginGenerator();
  // Parameters, the clock and the accumulator; records live only on the
  // render side, so the copy has none.
  ZQ_ParticleOriginGenerator(const ZQ_ParticleOriginGenerator& other);
  ~ZQ_ParticleOriginGenerator() override = default;

  // The clock, then the records advanced and released. The generator
  // base's step is not run: origins and particles are the subclasses'.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // The base's, and the records go with their share.
  void Stop() override;
  // A record at the position, living the origin lifetime, flying off 100
  // pixels a second in a random direction of the sector (one draw).
  virtual EmissionRecord CreateOrigin();

  // Advances the origin clock to object time t; returns the scaled step.
  float AdvanceClock(double t) { return origin_speed_.Advance(t); }
  // Ages every record by dt and runs its routines, drops the dead, then
  // releases one record per interval 1 / (time-line value x rate) that the
  // accumulated time holds, as long as there is room; past the room the
  // backlog is dropped and only the fraction of an interval kept.
  void EmitOrigins(float dt);

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- parameters and state ----------------------------------------------------
  UINTSclaleTo<float>& OriginLifetime() { return origin_lifetime_; }
  const UINTSclaleTo<float>& OriginLifetime() const { return origin_lifetime_; }
  // Records per second at a time-line value of 1.
  MediaParamT<unsigned>& OriginRate() { return origin_rate_; }
  const MediaParamT<unsigned>& OriginRate() const { return origin_rate_; }
  // Pixels: the side of a record's quad at size 1.
  MediaParamT<unsigned>& OriginSize() { return origin_size_; }
  const MediaParamT<unsigned>& OriginSize() const { return origin_size_; }
  MediaSector& Sector() { return sector_; }
  const MediaSector& Sector() const { return sector_; }
  // Also the clock.
  MediaSpeedParam& OriginSpeed() { return origin_speed_; }
  const MediaSpeedParam& OriginSpeed() const { return origin_speed_; }

  std::vector<EmissionRecord>& Records() { return records_; }
  const std::vector<EmissionRecord>& Records() const { return records_; }
  // Scaled seconds since the last release.
  double Accumulator() const { return accumulator_; }
  void SetAccumulator(double seconds) { accumulator_ = seconds; }

 private:
  UINTSclaleTo<float> origin_lifetime_;
  MediaParamT<unsigned> origin_rate_{0u};
  MediaParamT<unsigned> origin_size_{0u};
  MediaSector sector_;
  MediaSpeedParam origin_speed_;
  std::vector<EmissionRecord> records_;
  DocumentBudget::Grant record_grant_;  // the records' quads the document's budget gave
  double accumulator_ = 0.0;
};
