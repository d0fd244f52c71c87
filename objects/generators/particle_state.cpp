#include "objects/generators/particle_state.h"

#include <array>
#include <cmath>
#include <new>

#include "document/archive_holder.h"

namespace process_memory {
namespace {

constexpr size_t kClasses = kLargestBlock / kBlockStep;
// What a thread keeps of one size: beyond it, freed blocks go back to the
// heap, so a burst long gone does not hold its memory for ever.
constexpr size_t kKeptBytes = size_t(16) << 20;

// The address sanitizer sees every block come and go.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeep = false;
#else
constexpr bool kKeep = true;
#endif

struct FreeBlock {
  FreeBlock* next;
};

// The thread's freed blocks, by size; given back to the heap when the
// thread ends, after which blocks go straight to the heap.
struct Kept {
  std::array<FreeBlock*, kClasses> first{};
  std::array<size_t, kClasses> bytes{};
  uint64_t fromHeap = 0;
  bool open = true;
  ~Kept() {
    open = false;
    for (FreeBlock*& b : first) {
      while (b) {
        FreeBlock* next = b->next;
        ::operator delete(b);
        b = next;
      }
    }
  }
};

thread_local Kept t_kept;

size_t ClassOf(size_t bytes) { return (bytes + kBlockStep - 1) / kBlockStep - 1; }

}  // namespace

void* Allocate(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (kKeep && bytes <= kLargestBlock) {
    const size_t c = ClassOf(bytes);
    if (FreeBlock* b = t_kept.first[c]) {
      t_kept.first[c] = b->next;
      t_kept.bytes[c] -= (c + 1) * kBlockStep;
      return b;
    }
    // Made at the class's size, so that any block of the class serves.
    bytes = (c + 1) * kBlockStep;
  }
  ++t_kept.fromHeap;
  return ::operator new(bytes);
}

void Free(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  const size_t c = ClassOf(bytes);
  if (!kKeep || bytes > kLargestBlock || !t_kept.open || t_kept.bytes[c] >= kKeptBytes) {
    ::operator delete(block);
    return;
  }
  FreeBlock* b = static_cast<FreeBlock*>(block);
  b->next = t_kept.first[c];
  t_kept.first[c] = b;
  t_kept.bytes[c] += (c + 1) * kBlockStep;
}

uint64_t BlocksFromHeap() { return t_kept.fromHeap; }
bool KeepsBlocks() { return kKeep; }

}  // namespace process_memory

ParticleState::ParticleState(const ParticleState& other)
    : position(other.position), start(other.start) {
  for (int i = 0; i < kChannelCount; ++i) {
    channels[i] = other.channels[i];
    extra[i] = other.extra[i];
  }
  processes_.reserve(other.processes_.size());
  for (const auto& p : other.processes_) processes_.push_back(p->Clone());
}

ParticleState& ParticleState::operator=(const ParticleState& other) {
  if (this != &other) *this = ParticleState(other);
  return *this;
}

bool ParticleState::Apply(float dt) {
  bool keep = true;
  for (const auto& p : processes_) keep = p->Apply(dt, *this) && keep;
  return keep;
}

void UpdateParticleList(ParticleStateList& list, float dt) {
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].Apply(dt)) continue;
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

void WriteParticleList(ArchiveHolder& ar, const ParticleStateList& list) {
  ar->WriteULong(static_cast<uint32_t>(list.size()));
  for (const ParticleState& p : list) {
    ar->WriteFloat(p.position.x);
    ar->WriteFloat(p.position.y);
    ar->WriteFloat(p.position.z);
  }
}

math::Vec3 ReadParticlePosition(ArchiveHolder& ar) {
  auto coordinate = [&ar] {
    float v = 0.0f;
    ar->ReadFloat(v);
    return std::isfinite(v) ? v : 0.0f;
  };
  math::Vec3 p;
  p.x = coordinate();
  p.y = coordinate();
  p.z = coordinate();
  return p;
}

void ReadParticleList(ArchiveHolder& ar, ParticleStateList& list) {
  const uint32_t count = ar.ReadCount(12);
  for (uint32_t i = 0; i < count; ++i) {
    ParticleState p;
    p.position = ReadParticlePosition(ar);
    if (list.size() < kMaxGeneratorParticles) list.push_back(std::move(p));
  }
}
