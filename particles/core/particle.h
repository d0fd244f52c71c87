#pragma once
// The particle of the emitter-based systems: motion state, seven channels,
// seven per-step factors and an ordered list of inner routines that move,
// age and shape it; the ordered list a system keeps and draws; and the
// contracts of routines, routine conditions and routine actions.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "document/safe_ptr.h"
#include "platform/math.h"

class PairScratch;
class Particle;

// The most particles one list holds: the largest quad set a system draws.
inline constexpr int32_t kMaxParticles = 1 << 18;

// One step of one particle; false ends the particle.
class InnerParticleRoutine {
 public:
  virtual ~InnerParticleRoutine() = default;
  virtual bool Apply(float dt, Particle& p) = 0;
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

class Particle {
 public:
  static constexpr int kChannels = 7;

  explicit Particle(math::Vec3 position);
  ~Particle();
  Particle(const Particle&) = delete;
  Particle& operator=(const Particle&) = delete;

  // Every field to its start value at the position; no routines.
  void Init(math::Vec3 position);

  // Appended, shared; an empty holder adds nothing.
  void AddRoutine(ZQ_SafePtr<InnerParticleRoutine> routine);
  void SetAgeRoutine(const ZQ_SafePtr<IPR_ConstantAge>& routine);
  // One step: the age routine, then the routines in order until one
  // returns false; direction and normal follow the velocity unless the age
  // routine ended the particle. False: the particle has died.
  bool Advance(float dt);

  const std::vector<ZQ_SafePtr<InnerParticleRoutine>>& Routines() const { return routines_; }
  const ZQ_SafePtr<IPR_ConstantAge>& AgeRoutine() const { return age_routine_; }

  float Age() const { return channels[0]; }

  math::Matrix orientation;
  math::Vec3 position;
  math::Vec3 velocity;
  math::Vec3 acceleration;  // persistent (gravity)
  math::Vec3 force;         // this step's only: drag and wind add to it
  math::Vec3 direction;     // unit velocity
  math::Vec3 normal;        // (-direction.y, direction.x); z is the routines'
  // 0 age; 1 size seed; 2 alpha seed; 3 spin rate; 6 sideways offset on a path.
  float channels[kChannels];
  // Set afresh each step: 1 size, 2 alpha, 4 and 5 drawn-centre offsets
  // along direction and normal, 6 sideways-offset multiplier.
  float factors[kChannels];
  int32_t pathIndex;
  float texTransform[4];  // scale u, scale v, offset u, offset v
  uint32_t flags;

 private:
  std::vector<ZQ_SafePtr<InnerParticleRoutine>> routines_;
  ZQ_SafePtr<IPR_ConstantAge> age_routine_;
};

// Where the particle is shown: position + direction x factor 4 + normal x factor 5.
math::Vec3 DrawnCentre(const Particle& p);

// A system's particles in drawing order, shared with whoever else holds
// them (a copy shares every particle). Never more than kMaxParticles: what
// would go beyond is not added. The holders lie side by side, so the frame's
// walks over a hundred thousand particles stay quick; adding or removing
// particles invalidates iterators.
class ParticleList {
 public:
  using Holder = ZQ_SafePtr<Particle>;
  using Container = std::deque<Holder>;
  using iterator = Container::iterator;
  using const_iterator = Container::const_iterator;

  // a before b when a's lower edge (y - channel 1 x half) is lower; an edge
  // that is not a number sorts last.
  struct LowerEdgeLess {
    float half;
    bool operator()(const Holder& a, const Holder& b) const;
  };

  // False when the list is full or the holder empty.
  bool PushBack(const Holder& p);
  bool PushFront(const Holder& p);
  // Every holder of other, in its order, as far as there is room.
  void AppendShared(const ParticleList& other);
  void PrependShared(const ParticleList& other);
  // A new particle appended at the end; an empty holder when full.
  Holder SpawnAt(math::Vec3 position);

  // Advances each particle once; the dead are unlinked and released.
  void AdvanceAndDropDead(float dt);
  // The pair pass: sorts by lower edge (stable), then hands every pair of
  // overlapping boxes (half-extent channel 1 x size / 2; touching counts)
  // to the action, p before q, as a sweep down the sorted list would. A box
  // that is not finite is in no pair; boxes are taken before the first
  // call. Removes nothing. Its arrays are the thread's, or the caller's
  // (pair_pass.h).
  void InteractPairs(float size, RoutineAction& action);
  void InteractPairs(float size, RoutineAction& action, PairScratch& scratch);

  // Asks the memory for what a walk in list order reaches a few particles
  // after the i-th: a holder's block well ahead, its particle nearer. The
  // particles lie all over the heap, and a walk over a hundred thousand of
  // them otherwise waits on every one.
  void PrefetchAhead(size_t i) const;

  void Clear() { items_.clear(); }
  iterator Erase(iterator it) { return items_.erase(it); }
  size_t Size() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  bool Full() const { return items_.size() >= static_cast<size_t>(kMaxParticles); }
  const Holder& Front() const { return items_.front(); }
  const Holder& Back() const { return items_.back(); }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

 private:
  size_t Room() const { return Full() ? 0 : static_cast<size_t>(kMaxParticles) - items_.size(); }

  Container items_;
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
