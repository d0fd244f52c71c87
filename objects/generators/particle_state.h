#pragma once
// The particle of the generators: a position, the position it started from,
// five numeric channels and an ordered list of owned processes that change
// it every step. A process returns whether the particle lives on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math.h"
#include "scene/render/quad_batch.h"

class ArchiveHolder;
class ParticleState;

class PProcess {
 public:
  PProcess() = default;
  PProcess(const PProcess&) = default;
  PProcess& operator=(const PProcess&) = delete;
  virtual ~PProcess() = default;

  // One step of dt seconds; false ends the particle.
  virtual bool Apply(float dt, ParticleState& particle) = 0;
  // A copy in the same state, so a copied particle goes on where this one stands.
  virtual std::unique_ptr<PProcess> Clone() const = 0;
};

// Clone for a process class T.
template <class T>
class PProcessT : public PProcess {
 public:
  std::unique_ptr<PProcess> Clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

class ParticleState {
 public:
  static constexpr int kChannelCount = 5;
  // Channel indices.
  static constexpr int kLife = 0;   // fraction of the life used
  static constexpr int kSize = 1;   // size factor of the quad
  static constexpr int kAlpha = 2;  // opacity factor of the quad
  static constexpr int kAge = 3;    // seconds
  static constexpr int kAngle = 4;  // radians about Z

  ParticleState() = default;
  // Starts where it is.
  explicit ParticleState(math::Vec3 p) : position(p), start(p) {}
  // Clones every process, in order.
  ParticleState(const ParticleState& other);
  ParticleState& operator=(const ParticleState& other);
  ParticleState(ParticleState&&) noexcept = default;
  ParticleState& operator=(ParticleState&&) noexcept = default;
  ~ParticleState() = default;

  // Deletes the processes; the values stay.
  void Clear() { processes_.clear(); }
  void MarkStart() { start = position; }
  void AddProcess(std::unique_ptr<PProcess> process) { processes_.push_back(std::move(process)); }
  // Every process in order, even after one has ended the particle; true
  // when none has (and when there are none).
  bool Apply(float dt);

  const std::vector<std::unique_ptr<PProcess>>& Processes() const { return processes_; }
  std::vector<std::unique_ptr<PProcess>>& Processes() { return processes_; }

  math::Vec3 position;
  math::Vec3 start;
  float channels[kChannelCount] = {0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  // Kept for the families that store per-particle values of their own.
  float extra[kChannelCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

 private:
  std::vector<std::unique_ptr<PProcess>> processes_;
};

// Ordered; any element can go.
using ParticleStateList = std::vector<ParticleState>;

// The most particles one list or generator holds: one quad each in the
// largest quad set.
inline constexpr size_t kMaxGeneratorParticles = size_t(QuadBatchSet::kMaxTotalQuads);

// Applies every particle's processes with dt and removes, keeping the order
// of the rest, those that any process ended.
void UpdateParticleList(ParticleStateList& list, float dt);

// x, y, z as three floats; a coordinate that is not finite reads as 0.
math::Vec3 ReadParticlePosition(ArchiveHolder& ar);

// A count, then x, y, z of every particle.
void WriteParticleList(ArchiveHolder& ar, const ParticleStateList& list);
// Appends a particle at every stored position (start (0, 0, 0), no
// processes); the list is not cleared. Entries past kMaxGeneratorParticles
// are read and dropped; a coordinate that is not finite reads as 0.
void ReadParticleList(ArchiveHolder& ar, ParticleStateList& list);
