/*
 * Ages, moves and shapes a single particle, one step at a time, and tests conditions on it.
 * Channel 0 is the shared measure of progress: ageing adds to it, and the path, ramp and harmonic
 * routines read it, so they see the current step only if ageing ran first. Drag and wind add to
 * the particle's force, which the kinematic routine then uses to move it. Ramps and oscillations
 * multiply into the factors, so several on one index combine, and the factor has to be reset
 * between steps or the products pile up.
 */
#include "particles/core/inner_routines.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "platform/random.h"
#include "scene/params/shape_params.h"
#include "scene/paths/spline_path.h"

namespace {
constexpr float kTwoPi = 6.2831855f;

// A draw of 32767 gives exactly 1, so the upper end is included.
float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

// The sideways offset of a particle beside its path.
float Side(const Particle& p, const ParamRef& width) { return p.factors[6] * p.channels[6] * width.Value(); }
}  // namespace

// --- ageing ---------------------------------------------------------------

bool IPR_ConstDistance::Apply(float dt, Particle& p) {
  // Channel 0 counts distance here, not time: speed 50 over a step of 0.1 adds 5. Reaching the
  // limit exactly still returns true.
  p.channels[0] += speed_.Value() * dt;
  return GetLifetime() >= p.channels[0];
}

// The limit is a length, to be compared with a distance; the path must be set before this is
// called.
float IPR_ConstPath::GetLifetime() const { return path_->TotalLength(); }

// The speed factor is drawn once, so a particle keeps its own pace for life. Jitter 0.8 gives a
// factor from 1 to 1.2, and jitter 1 gives exactly 1.
IPR_PathTracker::IPR_PathTracker(const SplinePath& path, ParamRef speed, ParamRef width, float jitter)
    : IPR_ConstantAge(path.TotalLength()),
      width_(width),
      cursor_(path.CursorAtStart()),
      speed_(speed),
      speed_factor_(2.0f - (Unit() * (1.0f - jitter) + jitter)) {}

// The same distance goes to channel 0 and to the cursor, which keeps its own place on the path;
// the cursor's answer is the result.
bool IPR_PathTracker::Apply(float dt, Particle& p) {
  const float d = speed_factor_ * dt * speed_.Value();
  p.channels[0] += d;
  return cursor_.AdvanceOffset(d, Side(p, width_), p.position, p.velocity);
}

float IPR_PathTracker::GetLifetime() const { return cursor_.PathLength(); }

// --- paths -----------------------------------------------------------------

bool IPR_PathPoint::Apply(float, Particle& p) {
  if (!cursor_) return false;
  const bool on = cursor_->SeekOffset(p.channels[0], Side(p, width_), p.position, p.velocity);
  // The index can only be read after the seek. It is left in the particle, where
  // IPR_IndexedPathPoint takes its place on the path from.
  p.pathIndex = cursor_->Index();
  return on;
}

bool IPR_IndexedPathPoint::Apply(float, Particle& p) {
  if (!cursor_) return false;
  return cursor_->PointAtIndex(Side(p, width_), p.pathIndex, p.position, p.velocity);
}

// --- motion ------------------------------------------------------------------

bool IPR_Kinematic::Apply(float dt, Particle& p) {
  // Drag and wind must have been added to the force before this, or they miss the step's move.
  Move(dt, p, p.force);
  return true;
}

bool IPR_AirResist::Apply(float, Particle& p) {
  // The force opposes the motion: velocity 10 with a factor of 0.5 takes 5 off.
  p.force -= p.velocity * k_;
  return true;
}

bool IPR_Wind::Apply(float, Particle& p) {
  // The pull follows the difference in velocity and vanishes once the particle moves with the
  // wind. Wind 10, velocity 4 and factor 0.5 add 3.
  p.force += (wind_ - p.velocity) * k_;
  return true;
}

// --- channel and factor shaping --------------------------------------------

// Indices come from the systems' code; kept inside the arrays all the same.
FloatParamRoutine::FloatParamRoutine(int32_t index) : index_(std::clamp(index, 0, Particle::kChannels - 1)) {}

// Spreads the amount over the duration, on channel 2. The remaining part is kept without sign, and
// the rate carries the sign. An amount that is not finite leaves nothing to add; a duration that
// is zero, negative or NaN adds everything in one step.
IPR_Increment::IPR_Increment(float amount, float startAge, float duration)
    : FloatParamRoutine(2),
      last_age_(startAge),
      remaining_(std::isfinite(amount) ? std::fabs(amount) : 0.0f),
      rate_(amount / duration),
      at_once_(!(duration > 0.0f)) {
  if (at_once_) rate_ = amount;  // only its sign is used
}

bool IPR_Increment::Apply(float, Particle& p) {
  const float age = p.channels[0];
  if (remaining_ > 0.0f && age > last_age_) {
    // With amount -30 over duration 2 the rate is -15, so an age step of 0.5 takes 7.5 off the
    // channel. The last step is capped at what remains, which keeps the total exact however the
    // steps are cut.
    const float step = at_once_ ? remaining_ : std::fabs(rate_ * (age - last_age_));
    last_age_ = age;
    const float add = std::min(remaining_, step);
    p.channels[index_] += rate_ < 0.0f ? -add : add;
    // The uncapped step is subtracted, so the rest may fall below 0, which the test above treats
    // as finished.
    remaining_ -= step;
  }
  return true;
}

// Factor 6 is the one Side multiplies by, so this ramp scales the offset beside a path.
IPR_IncrementM::IPR_IncrementM(float before, float after, float startAge, float endAge)
    : FloatParamRoutine(6), before_(before), after_(after), start_age_(startAge), end_age_(endAge) {}

// Going from 1 to 3 between ages 2 and 4, age 3 gives 1 + 2 * (-1) / (-2) = 2.
bool IPR_IncrementM::Apply(float, Particle& p) {
  const float age = p.channels[0];
  float v = before_;
  if (age > end_age_) {
    v = after_;
  } else if (age > start_age_) {
    // Here start < age <= end, so the ramp has a length.
    v = before_ + (after_ - before_) * (start_age_ - age) / (start_age_ - end_age_);
  }
  p.factors[index_] *= v;
  return true;
}

IPR_Harmonic::IPR_Harmonic(float frequency, Particle& p, int32_t index, float amplitude, float phase, float offset)
    : OscilationRoutine(index), phase_(phase), offset_(offset), frequency_(frequency), amplitude_(amplitude) {
  // Applied at once, so the factor is already shaped before the first step. The members are
  // initialised by then.
  Apply(0.0f, p);
}

bool IPR_Harmonic::Apply(float, Particle& p) {
  // The frequency is in radians per unit of channel 0; no full turn is multiplied in.
  p.factors[index_] *= std::cos(p.channels[0] * frequency_ + phase_) * amplitude_ + offset_;
  return true;
}

namespace {
// Three octaves of halving weight; one draw seeds the lattice.
PerlinNoise2D NewNoise(float frequency, float amplitude) {
  // The remainder keeps r at 32766 or less, so its square plus 2 still fits in 32 bits.
  const int32_t r = plat::Rand() % 32767;
  return PerlinNoise2D{0.5, frequency, amplitude * 0.5, 3, r * r + 2};
}
}  // namespace

IPR_Perlin::IPR_Perlin(float frequency, Particle& p, int32_t index, float amplitude, float offset)
    : OscilationRoutine(index), offset_(offset), noise_(NewNoise(frequency, amplitude)) {
  Apply(0.0f, p);
}

bool IPR_Perlin::Apply(float dt, Particle& p) {
  // The noise runs on its own sum of steps and not on channel 0, so it goes on at the same rate
  // when that channel counts distance.
  time_ += dt;
  const float n = static_cast<float>(noise_.Sample(time_, 0.0));
  p.factors[index_] *= n * static_cast<float>(noise_.amplitude) + offset_;
  return true;
}

// --- conditions ---------------------------------------------------------------

void PRC_OR::Add(ZQ_SafePtr<RoutineCondition> condition) {
  // Empty holders are dropped here, which is why Test can call each entry without a check.
  if (condition) conditions_.push_back(std::move(condition));
}

// The first condition that holds ends the walk, and the later ones are not tested in that step.
// With no conditions the result is false.
bool PRC_OR::Test(float dt, Particle& p) {
  for (const ZQ_SafePtr<RoutineCondition>& c : conditions_) {
    if (c->Test(dt, p)) return true;
  }
  return false;
}

bool PRC_CrossLine::Test(float, Particle& p) {
  const math::Vec3 c = DrawnCentre(p);
  // A centre exactly on the line has not crossed it.
  return a_ * c.x + b_ * c.y + c_ < 0.0f;
}

// The corners are read once, so later changes to the quad do not move these lines. Being past any
// one edge is enough.
PRC_CrossQuad::PRC_CrossQuad(const MediaQuad& q) {
  const math::Vec3 corners[4] = {q.Corner(0).Value(), q.Corner(1).Value(), q.Corner(2).Value(),
                                 q.Corner(3).Value()};
  // Around the quad: P0 -> P2 -> P3 -> P1 -> P0.
  static constexpr int kEdges[4][2] = {{0, 2}, {2, 3}, {3, 1}, {1, 0}};
  // The walk's direction decides which side is negative. With P0 (0,10) and P2 (0,0) the first
  // line is 10x < 0, so x = -1 is across and x = 5 is not.
  for (const auto& e : kEdges) {
    const math::Vec3 A = corners[e[0]], B = corners[e[1]];
    Add(ZQ_SafePtr<RoutineCondition>(
        std::make_unique<PRC_CrossLine>(A.y - B.y, B.x - A.x, B.y * A.x - A.y * B.x)));
  }
}

// --- oscillation settings --------------------------------------------------

OscillationSettings::OscillationSettings() : mode_(0) {
  frequency_.SetScaleOffset(0.1f, 0.0f);
  frequency_.SetValue(50u);
  amplitude_.SetScaleOffset(0.005f, 0.0f);
  amplitude_.SetValue(100u);
}

// The base constructor has already run, so this replaces its amplitude scale and leaves its
// frequency as set there.
AbsoluteOscillationSettings::AbsoluteOscillationSettings() {
  amplitude_.SetScaleOffset(1.0f, 0.0f);
  amplitude_.SetValue(100u);
  absolute_ = true;
}

// Amplitude comes before frequency, as Save writes them. The mode is not checked here; Attach
// gives no oscillation for one it does not know.
void OscillationSettings::Load(ArchiveHolder& ar) {
  for (UINTSclaleTo<float>* p : {&amplitude_, &frequency_}) {
    uint32_t v = 0;
    ar->ReadUInt(v);
    p->Store(v);
    p->NotifyChanged(nullptr);
  }
  int32_t mode = 0;
  ar->ReadInt(mode);
  mode_.Store(mode);
}

void OscillationSettings::Save(ArchiveHolder& ar) const {
  ar->WriteUInt(amplitude_.Value());
  ar->WriteUInt(frequency_.Value());
  ar->WriteInt(mode_.Value());
}

// The results are taken once, so later changes to the settings do not reach oscillations already
// attached.
void OscillationSettings::Attach(int32_t index, Particle& p) const {
  const float f = frequency_.Result();
  const float a = amplitude_.Result();
  // For amplitude 0.5 the offset is 0.5, so the harmonic factor swings between 0 and 1 and its
  // peak stays at 1. Absolute settings swing around 0 instead.
  const float offset = absolute_ ? 0.0f : 1.0f - a;
  switch (mode_.Value()) {
    case 1: {
      // A random phase for each call keeps particles made together from swinging in step.
      const float phase = Unit() * kTwoPi;
      p.AddRoutine(MakeRoutine<IPR_Harmonic>(f, p, index, a, phase, offset));
      break;
    }
    case 2:
      // NewNoise halves the 4a, so the sample is multiplied by 2a: amplitude 0.5 gives n * 1 +
      // 0.5.
      p.AddRoutine(MakeRoutine<IPR_Perlin>(f, p, index, 4.0f * a, offset));
      break;
    default:
      break;
  }
}
