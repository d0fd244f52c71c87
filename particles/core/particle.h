#pragma once
// The particle of the emitter-based systems: motion state, seven channels,
// seven per-step factors and an ordered list of inner routines that move,
// age and shape it; the ordered list a system keeps and draws; and the
// contracts of routines, routine conditions and routine actions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "document/safe_ptr.h"
#include "particles/core/counted_holder.h"
#include "platform/math.h"
#include "scene/resman/document_budget.h"

class PairScratch;
class Particle;
class InnerParticleRoutine;
class IPR_ConstantAge;

// The holders of particles and of routines count in the object itself.
template <>
class ZQ_SafePtr<Particle> : public CountedHolder<Particle> {
 public:
  using CountedHolder::CountedHolder;
};
template <>
class ZQ_SafePtr<InnerParticleRoutine> : public CountedHolder<InnerParticleRoutine> {
 public:
  using CountedHolder::CountedHolder;
};
template <>
class ZQ_SafePtr<IPR_ConstantAge> : public CountedHolder<IPR_ConstantAge> {
 public:
  using CountedHolder::CountedHolder;
};

// The most particles one list holds: the largest quad set a system draws.
inline constexpr int32_t kMaxParticles = 1 << 18;

// One step of one particle; false ends the particle. Routines live in the
// particles' blocks (particle_memory.h).
class InnerParticleRoutine : public HolderCount {
 public:
  virtual ~InnerParticleRoutine() = default;
  virtual bool Apply(float dt, Particle& p) = 0;

  static void* operator new(size_t bytes);
  static void operator delete(void* p, size_t bytes) noexcept;
};

// The lifetime keeper run before the routine list: channel 0 counts the
// age, and the particle lives while the age is within the lifetime.
class IPR_ConstantAge : public InnerParticleRoutine {
 public:
  explicit IPR_ConstantAge(float lifetime) : lifetime_(lifetime) {}
  bool Apply(float dt, Particle& p) override;
  // What the appearance divides the age by for the life fraction.
  virtual float GetLifetime() const { return lifetime_; }

 protected:
  float lifetime_;
};

class RoutineCondition {
 public:
  virtual ~RoutineCondition() = default;
  virtual bool Test(float dt, Particle& p) = 0;
};

// Something done to a particle, alone (other empty) or with a partner;
// false ends p (or, in a pair pass, the scan for p).
class RoutineAction {
 public:
  virtual ~RoutineAction() = default;
  virtual bool Execute(Particle& p, ZQ_SafePtr<Particle>& other) = 0;
};

// A new routine in a holder of the contract's type, for AddRoutine.
template <class R, class... Args>
ZQ_SafePtr<InnerParticleRoutine> MakeRoutine(Args&&... args) {
  return ZQ_SafePtr<InnerParticleRoutine>(std::make_unique<R>(std::forward<Args>(args)...));
}

// A new age routine in a holder of its type, for SetAgeRoutine.
template <class R, class... Args>
ZQ_SafePtr<IPR_ConstantAge> MakeAgeRoutine(Args&&... args) {
  return ZQ_SafePtr<IPR_ConstantAge>(std::make_unique<R>(std::forward<Args>(args)...));
}

// A particle lives in a block of its own size (particle_memory.h), its
// orientation in a second one: a step reads the particle's three cache
// lines of 64 bytes and writes the first two, and only a fill reads the
// orientation. The fields are laid out by line for that.
class Particle : public HolderCount {
 public:
  static constexpr int kChannels = 7;
  // Routines beyond this many are not added.
  static constexpr size_t kMaxRoutines = 0xFFFF;

  explicit Particle(math::Vec3 position);
  ~Particle();
  Particle(const Particle&) = delete;
  Particle& operator=(const Particle&) = delete;

  static void* operator new(size_t bytes);
  static void operator delete(void* p, size_t bytes) noexcept;

  // Every field to its start value at the position; no routines.
  void Init(math::Vec3 position);

  // Appended, shared; an empty holder adds nothing.
  void AddRoutine(ZQ_SafePtr<InnerParticleRoutine> routine);
  // The routine list emptied; the age routine stays.
  void ClearRoutines();
  void SetAgeRoutine(const ZQ_SafePtr<IPR_ConstantAge>& routine);
  // One step: the age routine, then the routines in order until one
  // returns false; direction and normal follow the velocity unless the age
  // routine ended the particle. False: the particle has died. An
  // IPR_ConstantAge or IPR_Kinematic itself (not a class derived from it)
  // is run here without its call, to the same numbers.
  bool Advance(float dt);

  std::span<const ZQ_SafePtr<InnerParticleRoutine>> Routines() const {
    return {routine_count_ > 1 ? routines_.many : &routines_.one, routine_count_};
  }
  const ZQ_SafePtr<IPR_ConstantAge>& AgeRoutine() const { return age_routine_; }
  // Asks the memory for the block of a particle's routines, when it has one.
  void PrefetchRoutines() const;

  float Age() const { return channels[0]; }
  // The age routine's lifetime, 1 without one.
  float Lifetime() const {
    if (age_kind_ == AgeKind::None) return 1.0f;
    return age_kind_ == AgeKind::Constant ? constant_lifetime_ : age_routine_->GetLifetime();
  }

  // --- line 0 (after the holders' count) ---
  // 0 age; 1 size seed; 2 alpha seed; 3 spin rate; 6 sideways offset on a path.
  float channels[kChannels];
  // Set afresh each step: 1 size, 2 alpha, 4 and 5 drawn-centre offsets
  // along direction and normal, 6 sideways-offset multiplier.
  float factors[kChannels];

 private:
  enum class AgeKind : uint8_t { None, Constant, Other };
  using RoutineHolder = ZQ_SafePtr<InnerParticleRoutine>;
  // One routine in place; two or more, all of them, in a block of their own.
  union RoutineStore {
    RoutineStore() : one() {}
    ~RoutineStore() {}
    RoutineHolder one;
    RoutineHolder* many;
  };
  RoutineHolder& RoutineAt(size_t i) { return routine_count_ > 1 ? routines_.many[i] : routines_.one; }

  float constant_lifetime_ = 0.0f;  // the lifetime of an IPR_ConstantAge

 public:
  // --- line 1 ---
  math::Vec3 position;
  math::Vec3 velocity;
  math::Vec3 force;      // this step's only: drag and wind add to it
  math::Vec3 direction;  // unit velocity
  math::Vec3 normal;     // (-direction.y, direction.x); z is the routines'

 private:
  AgeKind age_kind_ = AgeKind::None;
  uint16_t routine_count_ = 0;

 public:
  // --- line 2 ---
  math::Vec3 acceleration;  // persistent (gravity)
  float texTransform[4];    // scale u, scale v, offset u, offset v
  int32_t pathIndex;
  uint32_t flags;

 private:
  // Bit i: routine i is an IPR_Kinematic.
  uint32_t kinematic_routines_ = 0;
  RoutineStore routines_;
  ZQ_SafePtr<IPR_ConstantAge> age_routine_;

 public:
  // In the particle's second block.
  math::Matrix& orientation;
};

// Where the particle is shown: position + direction x factor 4 + normal x factor 5.
inline math::Vec3 DrawnCentre(const Particle& p) {
  return {p.position.x + p.direction.x * p.factors[4] + p.normal.x * p.factors[5],
          p.position.y + p.direction.y * p.factors[4] + p.normal.y * p.factors[5],
          p.position.z + p.direction.z * p.factors[4] + p.normal.z * p.factors[5]};
}

// Asks the memory for the cache line at p. (GCC 12 drops a __builtin_prefetch
// of an address it has read from memory; the instruction itself stays.)
inline void PrefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

inline void Particle::PrefetchRoutines() const {
  if (routine_count_ > 1) PrefetchLine(routines_.many);
}

// A system's particles in drawing order, shared with whoever else holds
// them (a copy shares every particle). Never more than kMaxParticles: what
// would go beyond is not added. The holders lie side by side, with room
// kept at both ends, so the frame's walks over a hundred thousand particles
// stay quick and a list that has reached its size allocates nothing;
// adding or removing particles invalidates iterators.
class ParticleList {
 public:
  using Holder = ZQ_SafePtr<Particle>;
  using Container = std::vector<Holder>;
  using iterator = Container::iterator;
  using const_iterator = Container::const_iterator;

  // a before b when a's lower edge (y - channel 1 x half) is lower; an edge
  // that is not a number sorts last.
  struct LowerEdgeLess {
    float half;
    bool operator()(const Holder& a, const Holder& b) const;
  };

  ParticleList() = default;
  ParticleList(const ParticleList& other);
  ParticleList(ParticleList&& other) noexcept;
  ParticleList& operator=(const ParticleList& other);
  ParticleList& operator=(ParticleList&& other) noexcept;

  // False when the list is full or the holder empty.
  bool PushBack(const Holder& p);
  bool PushFront(const Holder& p);
  // Every holder of other, in its order, as far as there is room.
  void AppendShared(const ParticleList& other);
  void PrependShared(const ParticleList& other);
  // A new particle appended at the end; an empty holder when full.
  Holder SpawnAt(math::Vec3 position);

  // Advances each particle once; the dead are unlinked and released. A
  // frame given up does not cut it short: its system's clock has moved on
  // for every particle, and a list at its cap steps in a few milliseconds,
  // so the frame is given up between objects.
  void AdvanceAndDropDead(float dt);
  // The pair pass: sorts by lower edge (stable), then hands every pair of
  // overlapping boxes (half-extent channel 1 x size / 2; touching counts)
  // to the action, p before q, as a sweep down the sorted list would. A box
  // that is not finite is in no pair; boxes are taken before the first
  // call. Removes nothing. Its arrays are the thread's, or the caller's
  // (pair_pass.h). Returns the boxes it looked at: the pass's work.
  size_t InteractPairs(float size, RoutineAction& action);
  size_t InteractPairs(float size, RoutineAction& action, PairScratch& scratch);

  // Asks the memory for what a walk in list order reaches soon: the
  // particle `ahead` places after the i-th and, of the one half as far ahead
  // (its particle was asked for before), the orientation for a fill or the
  // block of its routines for a step. A list
  // whose particles were born and died in other orders lies all over their
  // blocks, and a walk would wait on every one.
  void PrefetchAhead(size_t i, size_t ahead, bool orientation) const {
    PrefetchAhead(begin() + static_cast<std::ptrdiff_t>(i), end(), ahead, orientation);
  }
  // The same for the particle at `at` of a walk that keeps the list's end
  // itself: a loop that stores vertices through untyped memory would load
  // the list's ends again for every particle.
  static void PrefetchAhead(const_iterator at, const_iterator end, size_t ahead, bool orientation) {
    const std::ptrdiff_t left = end - at;
    if (std::ptrdiff_t(ahead) < left) {
      if (const Particle* p = at[std::ptrdiff_t(ahead)].Get()) {
        const char* bytes = reinterpret_cast<const char*>(p);
        for (size_t line = 0; line < sizeof(Particle); line += 64) PrefetchLine(bytes + line);
      }
    }
    if (std::ptrdiff_t(ahead / 2) < left) {
      if (const Particle* p = at[std::ptrdiff_t(ahead / 2)].Get()) {
        if (orientation) PrefetchLine(&p->orientation);
        else p->PrefetchRoutines();
      }
    }
  }

  // Keeps the room the list had; the share of the budget goes back.
  void Clear() {
    items_.clear();
    head_ = 0;
    grant_.Reset();
  }
  // Clear, and the room goes too (the list's slide stops).
  void Free() {
    Container().swap(items_);
    head_ = 0;
    grant_.Reset();
  }
  iterator Erase(iterator it);
  size_t Size() const { return items_.size() - head_; }
  bool Empty() const { return Size() == 0; }
  bool Full() const { return Size() >= static_cast<size_t>(kMaxParticles); }
  // How many of `wanted` more the list may take: what its cap and the
  // document's particle budget leave. Asks the budget for them; the list's
  // share follows what it holds, the dead giving theirs back as they are
  // dropped (its copies ask for their own).
  size_t RoomInBudget(size_t wanted);
  const Holder& Front() const { return items_[head_]; }
  const Holder& Back() const { return items_.back(); }

  iterator begin() { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
  const_iterator end() const { return items_.end(); }

 private:
  size_t Room() const { return Full() ? 0 : static_cast<size_t>(kMaxParticles) - Size(); }
  // At least n empty places before the first particle.
  void MakeFrontRoom(size_t n);
  // A place after the last without growing, while there is room at the front.
  void MakeBackRoom();

  // The particles are items_[head_ ..]; the places before them are empty.
  Container items_;
  size_t head_ = 0;
  DocumentBudget::Grant grant_;  // the particles the document's budget gave
};

// Runs its action on particles that meet its condition. Either may be
// missing: then the particle is left alone.
class IPR_InteractionRoutine : public InnerParticleRoutine {
 public:
  IPR_InteractionRoutine() = default;
  ~IPR_InteractionRoutine() override;

  void SetCondition(std::unique_ptr<RoutineCondition> condition);
  void SetAction(std::unique_ptr<RoutineAction> action);
  // True when the condition fails; otherwise the action's result, the
  // action getting an empty partner holder released afterwards.
  bool Apply(float dt, Particle& p) override;

  const ZQ_SafePtr<RoutineCondition>& Condition() const { return condition_; }
  const ZQ_SafePtr<RoutineAction>& Action() const { return action_; }

 private:
  ZQ_SafePtr<RoutineCondition> condition_;
  ZQ_SafePtr<RoutineAction> action_;
};
