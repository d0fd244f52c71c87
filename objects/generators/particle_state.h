#pragma once
// The particle of the generators: a position, the position it started from,
// five numeric channels and an ordered list of owned processes that change
// it every step. A process returns whether the particle lives on.
//
// Generators that emit make processes in every frame and end as many: the
// processes and their lists take their memory from blocks the thread has
// freed before, so a population that has stopped growing allocates nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math.h"
#include "scene/render/quad_batch.h"

class ArchiveHolder;
class ParticleState;

// Blocks of up to kLargestBlock bytes kept per thread once freed, by size
// in steps of kBlockStep; larger ones come from the heap and go back to it.
namespace process_memory {
inline constexpr size_t kBlockStep = 16;
inline constexpr size_t kLargestBlock = 256;
void* Allocate(size_t bytes);
void Free(void* block, size_t bytes) noexcept;
// How many blocks this thread has taken from the heap.
uint64_t BlocksFromHeap();
// False where every block goes to the heap and back (under the address
// sanitizer, which then sees each one).
bool KeepsBlocks();
}  // namespace process_memory

// An allocator on those blocks, for the process lists.
template <class T>
struct ProcessAllocator {
  using value_type = T;
  ProcessAllocator() = default;
  template <class U>
  ProcessAllocator(const ProcessAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(process_memory::Allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { process_memory::Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const ProcessAllocator<U>&) const noexcept {
    return true;
  }
};

class PProcess {
 public:
  static void* operator new(size_t bytes) { return process_memory::Allocate(bytes); }
  static void operator delete(void* block, size_t bytes) noexcept { process_memory::Free(block, bytes); }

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

  using ProcessList = std::vector<std::unique_ptr<PProcess>, ProcessAllocator<std::unique_ptr<PProcess>>>;
  const ProcessList& Processes() const { return processes_; }
  ProcessList& Processes() { return processes_; }

  math::Vec3 position;
  math::Vec3 start;
  float channels[kChannelCount] = {0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  // Kept for the families that store per-particle values of their own.
  float extra[kChannelCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

 private:
  ProcessList processes_;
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
