#include "particles/core/particle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#include "particles/core/inner_routines.h"
#include "particles/core/particle_memory.h"
#include "scene/render/quad_batch.h"

static_assert(kMaxParticles == QuadBatchSet::kMaxTotalQuads,
              "a list holds no more particles than one quad set can draw");
static_assert(sizeof(Particle) == 192, "three cache lines, as its fields are laid out");

void* InnerParticleRoutine::operator new(size_t bytes) { return particle_memory::Allocate(bytes); }
void InnerParticleRoutine::operator delete(void* p, size_t bytes) noexcept { particle_memory::Free(p, bytes); }

bool IPR_ConstantAge::Apply(float dt, Particle& p) {
  p.channels[0] += dt;
  return lifetime_ >= p.channels[0];
}

// --- particle ------------------------------------------------------------

namespace {
// Places in the block of routines beyond the first, for `count` of them.
size_t RoutineCapacity(size_t count) { return count <= 4 ? 4 : std::bit_ceil(count); }
}  // namespace

void* Particle::operator new(size_t bytes) { return particle_memory::Allocate(bytes); }
void Particle::operator delete(void* p, size_t bytes) noexcept { particle_memory::Free(p, bytes); }

Particle::Particle(math::Vec3 position)
    : orientation(*::new (particle_memory::Allocate(sizeof(math::Matrix))) math::Matrix()) {
  Init(position);
}

Particle::~Particle() {
  ClearRoutines();
  routines_.one.~RoutineHolder();
  age_routine_.Release();
  orientation.~Matrix();
  particle_memory::Free(&orientation, sizeof(math::Matrix));
}

void Particle::ClearRoutines() {
  const size_t n = routine_count_;
  if (n > 1) {
    RoutineHolder* block = routines_.many;
    std::destroy_n(block, n);
    particle_memory::Free(block, RoutineCapacity(n) * sizeof(RoutineHolder));
    ::new (&routines_.one) RoutineHolder();
  } else {
    routines_.one.Release();
  }
  routine_count_ = 0;
  kinematic_routines_ = 0;
}

void Particle::Init(math::Vec3 at) {
  orientation = math::Matrix::Identity();
  position = at;
  velocity = {};
  acceleration = {};
  force = {};
  direction = {};
  normal = {};
  for (float& c : channels) c = 0.0f;
  channels[1] = 1.0f;
  channels[2] = 1.0f;
  for (float& f : factors) f = 1.0f;
  pathIndex = 0;
  texTransform[0] = 1.0f;
  texTransform[1] = 1.0f;
  texTransform[2] = 0.0f;
  texTransform[3] = 0.0f;
  flags = 0;
  ClearRoutines();
  SetAgeRoutine(ZQ_SafePtr<IPR_ConstantAge>());
}

void Particle::AddRoutine(ZQ_SafePtr<InnerParticleRoutine> routine) {
  if (!routine || routine_count_ >= kMaxRoutines) return;
  const size_t n = routine_count_;
  const InnerParticleRoutine& added = *routine;
  const bool kinematic = typeid(added) == typeid(IPR_Kinematic);
  if (n == 0) {
    routines_.one = std::move(routine);
  } else {
    // From the second on, every routine lives in the block, which doubles when full.
    if (n == 1 || n == RoutineCapacity(n)) {
      const size_t capacity = n == 1 ? RoutineCapacity(2) : 2 * n;
      auto* block = static_cast<RoutineHolder*>(particle_memory::Allocate(capacity * sizeof(RoutineHolder)));
      if (n == 1) {
        ::new (block) RoutineHolder(std::move(routines_.one));
        routines_.one.~RoutineHolder();
      } else {
        std::uninitialized_move_n(routines_.many, n, block);
        std::destroy_n(routines_.many, n);
        particle_memory::Free(routines_.many, RoutineCapacity(n) * sizeof(RoutineHolder));
      }
      routines_.many = block;
    }
    ::new (routines_.many + n) RoutineHolder(std::move(routine));
  }
  if (kinematic && n < 32) kinematic_routines_ |= 1u << n;
  routine_count_ = static_cast<uint16_t>(n + 1);
}

void Particle::SetAgeRoutine(const ZQ_SafePtr<IPR_ConstantAge>& routine) {
  age_routine_ = routine;
  if (!routine) {
    age_kind_ = AgeKind::None;
    return;
  }
  const IPR_ConstantAge& age = *routine;
  if (typeid(age) == typeid(IPR_ConstantAge)) {
    // Its lifetime never changes.
    age_kind_ = AgeKind::Constant;
    constant_lifetime_ = age.GetLifetime();
  } else {
    age_kind_ = AgeKind::Other;
  }
}

bool Particle::Advance(float dt) {
  if (age_kind_ == AgeKind::Constant) {
    // IPR_ConstantAge::Apply.
    channels[0] += dt;
    if (!(constant_lifetime_ >= channels[0])) return false;
  } else if (age_kind_ == AgeKind::Other && !age_routine_->Apply(dt, *this)) {
    return false;
  }

  static constexpr float kOnes[kChannels] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::memcpy(factors, kOnes, sizeof factors);
  force = {};

  bool alive = true;
  // Until another routine has run the force is the zero just set, and the
  // moves take it from here rather than read back what was just written.
  bool forceIsZero = true;
  // By index: a routine's action may append routines to this particle.
  for (size_t i = 0; i < routine_count_; ++i) {
    if (i < 32 && (kinematic_routines_ >> i & 1u)) {
      IPR_Kinematic::Move(dt, *this, forceIsZero ? math::Vec3() : force);
      continue;
    }
    forceIsZero = false;
    if (!RoutineAt(i)->Apply(dt, *this)) {
      alive = false;
      break;
    }
  }

  const float length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
  if (length > 0.0f) {
    const float inv = 1.0f / length;
    direction = velocity * inv;
  } else {
    direction = {0.0f, 1.0f, 0.0f};
  }
  normal.x = -direction.y;
  normal.y = direction.x;
  return alive;
}

// --- list ------------------------------------------------------------------

namespace {
constexpr float kNoEdge = std::numeric_limits<float>::quiet_NaN();
}

bool ParticleList::LowerEdgeLess::operator()(const Holder& a, const Holder& b) const {
  const float ka = a ? a->position.y - a->channels[1] * half : kNoEdge;
  const float kb = b ? b->position.y - b->channels[1] * half : kNoEdge;
  if (std::isnan(kb)) return !std::isnan(ka);
  if (std::isnan(ka)) return false;
  return kb > ka;
}

ParticleList::ParticleList(const ParticleList& other) : items_(other.begin(), other.end()) {}

ParticleList::ParticleList(ParticleList&& other) noexcept
    : items_(std::move(other.items_)), head_(std::exchange(other.head_, 0)), grant_(std::move(other.grant_)) {}

ParticleList& ParticleList::operator=(const ParticleList& other) {
  if (this != &other) {
    Container items(other.begin(), other.end());
    items_.swap(items);
    head_ = 0;
  }
  return *this;
}

ParticleList& ParticleList::operator=(ParticleList&& other) noexcept {
  if (this != &other) {
    items_ = std::move(other.items_);
    head_ = std::exchange(other.head_, 0);
    grant_ = std::move(other.grant_);
  }
  return *this;
}

size_t ParticleList::RoomInBudget(size_t wanted) {
  const size_t held = Size();
  const uint64_t allowed = grant_.Allow(DocumentBudget::Pool::Particles, held + std::min(wanted, Room()));
  return allowed > held ? static_cast<size_t>(allowed - held) : 0;
}

void ParticleList::MakeFrontRoom(size_t n) {
  if (head_ >= n) return;
  // As much again as the list holds, so that pushing at the front is as
  // cheap as at the back.
  const size_t more = std::max({n - head_, Size(), size_t(16)});
  items_.insert(items_.begin(), more, Holder());
  head_ += more;
}

ParticleList::iterator ParticleList::Erase(iterator it) {
  if (it != begin()) {
    it = items_.erase(it);
    grant_.ShrinkTo(Size());
    return it;
  }
  // The first goes without moving the others: its place becomes room.
  it->Release();
  ++head_;
  grant_.ShrinkTo(Size());
  return begin();
}

void ParticleList::MakeBackRoom() {
  if (items_.size() < items_.capacity() || head_ == 0) return;
  // The room at the front serves before the list grows.
  std::move(items_.begin() + static_cast<std::ptrdiff_t>(head_), items_.end(), items_.begin());
  items_.resize(items_.size() - head_);
  head_ = 0;
}

bool ParticleList::PushBack(const Holder& p) {
  if (!p || Full()) return false;
  MakeBackRoom();
  items_.push_back(p);
  return true;
}

bool ParticleList::PushFront(const Holder& p) {
  if (!p || Full()) return false;
  MakeFrontRoom(1);
  items_[--head_] = p;
  return true;
}

void ParticleList::AppendShared(const ParticleList& other) {
  // By index, counted first: other may be this list.
  const size_t size = other.Size();
  size_t n = std::min(size, Room());
  for (size_t i = 0; i < size && n > 0; ++i) {
    MakeBackRoom();
    const Holder& h = other.items_[other.head_ + i];
    if (h) {
      items_.push_back(h);
      --n;
    }
  }
}

void ParticleList::PrependShared(const ParticleList& other) {
  size_t n = 0;
  for (const Holder& h : other) n += h ? 1 : 0;
  n = std::min(n, Room());
  MakeFrontRoom(n);
  // Written before the first particle, read from it on: other may be this list.
  const size_t first = head_ - n;
  for (size_t i = other.head_, k = 0; k < n; ++i) {
    if (other.items_[i]) items_[first + k++] = other.items_[i];
  }
  head_ = first;
}

ParticleList::Holder ParticleList::SpawnAt(math::Vec3 position) {
  if (Full()) return Holder();
  MakeBackRoom();
  items_.push_back(MakeSafe<Particle>(position));
  return items_.back();
}

void ParticleList::AdvanceAndDropDead(float dt) {
  size_t kept = head_;
  // By index, the size asked each time: the list stays where it is while
  // particles step.
  for (size_t i = head_; i < items_.size(); ++i) {
    PrefetchAhead(i - head_, 8, false);
    Holder& h = items_[i];
    if (h && h->Advance(dt)) {
      if (kept != i) items_[kept] = std::move(h);
      ++kept;
    } else {
      h.Release();
      // The dead before the first survivor (the oldest, in most systems)
      // leave room at the front instead of moving every survivor down.
      if (kept == head_) kept = ++head_;
    }
  }
  items_.resize(kept);
  // What died gives its share back at once: a later list may take it.
  grant_.ShrinkTo(Size());
}

// --- interaction routine --------------------------------------------------

IPR_InteractionRoutine::~IPR_InteractionRoutine() {
  action_.Release();
  condition_.Release();
}

void IPR_InteractionRoutine::SetCondition(std::unique_ptr<RoutineCondition> condition) {
  condition_ = ZQ_SafePtr<RoutineCondition>(std::move(condition));
}

void IPR_InteractionRoutine::SetAction(std::unique_ptr<RoutineAction> action) {
  action_ = ZQ_SafePtr<RoutineAction>(std::move(action));
}

bool IPR_InteractionRoutine::Apply(float dt, Particle& p) {
  if (!condition_ || !condition_->Test(dt, p)) return true;
  if (!action_) return true;
  ZQ_SafePtr<Particle> other;
  const bool keep = action_->Execute(p, other);
  other.Release();
  return keep;
}
