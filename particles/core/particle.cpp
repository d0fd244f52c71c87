#include "particles/core/particle.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "scene/render/quad_batch.h"

static_assert(kMaxParticles == QuadBatchSet::kMaxTotalQuads,
              "a list holds no more particles than one quad set can draw");

bool IPR_ConstantAge::Apply(float dt, Particle& p) {
  p.channels[0] += dt;
  return lifetime_ >= p.channels[0];
}

// --- particle ------------------------------------------------------------

Particle::Particle(math::Vec3 position) { Init(position); }

Particle::~Particle() {
  routines_.clear();
  age_routine_.Release();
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
  routines_.clear();
  age_routine_ = ZQ_SafePtr<IPR_ConstantAge>();
}

void Particle::AddRoutine(ZQ_SafePtr<InnerParticleRoutine> routine) {
  if (routine) routines_.push_back(std::move(routine));
}

void Particle::SetAgeRoutine(const ZQ_SafePtr<IPR_ConstantAge>& routine) { age_routine_ = routine; }

bool Particle::Advance(float dt) {
  if (age_routine_ && !age_routine_->Apply(dt, *this)) return false;

  for (float& f : factors) f = 1.0f;
  force = {};

  bool alive = true;
  // By index: a routine's action may append routines to this particle.
  for (size_t i = 0; i < routines_.size(); ++i) {
    if (!routines_[i]->Apply(dt, *this)) {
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

math::Vec3 DrawnCentre(const Particle& p) {
  return {p.position.x + p.direction.x * p.factors[4] + p.normal.x * p.factors[5],
          p.position.y + p.direction.y * p.factors[4] + p.normal.y * p.factors[5],
          p.position.z + p.direction.z * p.factors[4] + p.normal.z * p.factors[5]};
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

bool ParticleList::PushBack(const Holder& p) {
  if (!p || Full()) return false;
  items_.push_back(p);
  return true;
}

bool ParticleList::PushFront(const Holder& p) {
  if (!p || Full()) return false;
  items_.push_front(p);
  return true;
}

void ParticleList::AppendShared(const ParticleList& other) {
  // By index, counted first: other may be this list.
  const size_t size = other.items_.size();
  size_t n = std::min(size, Room());
  for (size_t i = 0; i < size && n > 0; ++i) {
    if (other.items_[i]) {
      items_.push_back(other.items_[i]);
      --n;
    }
  }
}

void ParticleList::PrependShared(const ParticleList& other) {
  size_t n = std::min(other.Size(), Room());
  std::vector<Holder> front;
  front.reserve(n);
  for (auto it = other.items_.begin(); it != other.items_.end() && n > 0; ++it) {
    if (*it) {
      front.push_back(*it);
      --n;
    }
  }
  items_.insert(items_.begin(), front.begin(), front.end());
}

ParticleList::Holder ParticleList::SpawnAt(math::Vec3 position) {
  if (Full()) return Holder();
  items_.push_back(MakeSafe<Particle>(position));
  return items_.back();
}

void ParticleList::PrefetchAhead(size_t i) const {
  const size_t n = items_.size();
  if (i + 16 < n) __builtin_prefetch(items_[i + 16].RawBlock());
  if (i + 8 < n) __builtin_prefetch(items_[i + 8].Get());
}

void ParticleList::AdvanceAndDropDead(float dt) {
  size_t kept = 0;
  // By index: the list stays where it is while particles step.
  for (size_t i = 0; i < items_.size(); ++i) {
    PrefetchAhead(i);
    Holder& h = items_[i];
    if (h && h->Advance(dt)) {
      if (kept != i) items_[kept] = std::move(h);
      ++kept;
    } else {
      h.Release();
    }
  }
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(kept), items_.end());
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
