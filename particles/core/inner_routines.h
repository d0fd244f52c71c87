#pragma once
// The general-purpose inner routines (ageing, motion, paths, channel and
// factor shaping, oscillation), the routine conditions of interaction
// routines, and the oscillation settings through which the appearance
// gives particles their oscillating routines.
#include <cstdint>
#include <vector>

#include "document/numeric_helpers.h"
#include "document/safe_ptr.h"
#include "particles/core/particle.h"
#include "platform/math.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
// The path routines hold cursors: whoever destroys a routine needs the type.
#include "scene/paths/spline_path.h"

class ArchiveHolder;
class MediaQuad;

// A read-only view of an owning system's parameter, read at every step: a
// scaled parameter's result or a plain unsigned parameter's value. The
// parameter outlives the view (particles never outlive their system). An
// unbound view reads 0.
class ParamRef {
 public:
  ParamRef() = default;
  // Implicit, so a routine takes the parameter itself.
  ParamRef(const UINTSclaleTo<float>& scaled) : param_(&scaled), read_(&ReadScaled) {}  // NOLINT
  ParamRef(const MediaParamTB<unsigned>& plain) : param_(&plain), read_(&ReadPlain) {}  // NOLINT

  float Value() const { return read_ ? read_(param_) : 0.0f; }

 private:
  static float ReadScaled(const void* p) { return static_cast<const UINTSclaleTo<float>*>(p)->Result(); }
  static float ReadPlain(const void* p) {
    return static_cast<float>(static_cast<const MediaParamTB<unsigned>*>(p)->Value());
  }

  const void* param_ = nullptr;
  float (*read_)(const void*) = nullptr;
};

// --- ageing ---------------------------------------------------------------

// The age is the distance travelled at the parameter's speed.
class IPR_ConstDistance : public IPR_ConstantAge {
 public:
  IPR_ConstDistance(float limit, ParamRef speed) : IPR_ConstantAge(limit), speed_(speed) {}
  bool Apply(float dt, Particle& p) override;

 protected:
  ParamRef speed_;
};

// Lives while the distance travelled is within the path's current length.
class IPR_ConstPath : public IPR_ConstDistance {
 public:
  IPR_ConstPath(const SplinePath& path, ParamRef speed) : IPR_ConstDistance(0.0f, speed), path_(&path) {}
  float GetLifetime() const override;

 private:
  const SplinePath* path_;
};

// Moves the particle along the path at its own speed factor, beside it by
// factor 6 x channel 6 x width; ends it at the path's end. Its cursor is
// its own and lives in the routine, so a new particle asks the heap for no
// cursor.
class IPR_PathTracker : public IPR_ConstantAge {
 public:
  // One random draw: the speed factor, in [1, 2 - jitter].
  IPR_PathTracker(const SplinePath& path, ParamRef speed, ParamRef width, float jitter);
  bool Apply(float dt, Particle& p) override;
  float GetLifetime() const override;

  float SpeedFactor() const { return speed_factor_; }
  const PathCursor& Cursor() const { return cursor_; }

 private:
  ParamRef width_;
  PathCursor cursor_;
  ParamRef speed_;
  float speed_factor_;
};

// --- paths -----------------------------------------------------------------

// Places the particle on the path at the distance given by its age; its
// path index follows the cursor. Without a cursor the particle ends.
class IPR_PathPoint : public InnerParticleRoutine {
 public:
  IPR_PathPoint(const ZQ_SafePtr<PathCursor>& cursor, ParamRef width) : width_(width), cursor_(cursor) {}
  bool Apply(float dt, Particle& p) override;

 private:
  ParamRef width_;
  ZQ_SafePtr<PathCursor> cursor_;
};

// Places the particle at the segment record of its path index.
class IPR_IndexedPathPoint : public InnerParticleRoutine {
 public:
  IPR_IndexedPathPoint(const ZQ_SafePtr<PathCursor>& cursor, ParamRef width) : width_(width), cursor_(cursor) {}
  bool Apply(float dt, Particle& p) override;

 private:
  ParamRef width_;
  ZQ_SafePtr<PathCursor> cursor_;
};

// --- motion ------------------------------------------------------------------

// Moves by velocity and by acceleration + force. Drag and wind add to the
// force, so they act in the same step only when they come before this.
class IPR_Kinematic : public InnerParticleRoutine {
 public:
  bool Apply(float dt, Particle& p) override;
  // The move itself, with the particle's force, which Particle::Advance
  // also makes without the call (handing over the force it knows).
  static void Move(float dt, Particle& p, math::Vec3 force) {
    const math::Vec3 a = p.acceleration + force;
    p.position += p.velocity * dt + a * 0.5f * dt * dt;
    p.velocity += a * dt;
  }
};

class IPR_AirResist : public InnerParticleRoutine {
 public:
  explicit IPR_AirResist(float k) : k_(k) {}
  bool Apply(float dt, Particle& p) override;

 private:
  float k_;
};

// Pulls the velocity towards the wind.
class IPR_Wind : public InnerParticleRoutine {
 public:
  IPR_Wind(math::Vec2 windXY, float windZ, float k) : wind_(windXY.x, windXY.y, windZ), k_(k) {}
  bool Apply(float dt, Particle& p) override;

 private:
  math::Vec3 wind_;
  float k_;
};

// --- channel and factor shaping --------------------------------------------

// A routine on one channel or factor (0..6).
class FloatParamRoutine : public InnerParticleRoutine {
 public:
  int32_t Index() const { return index_; }

 protected:
  explicit FloatParamRoutine(int32_t index);
  int32_t index_;
};

// Adds amount to channel 2, spread evenly over duration seconds of age from
// the start age on. A duration that is not positive adds it all at once.
class IPR_Increment : public FloatParamRoutine {
 public:
  IPR_Increment(float amount, float startAge, float duration);
  bool Apply(float dt, Particle& p) override;

 private:
  float last_age_;
  float remaining_;
  float rate_;
  bool at_once_;
};

// Multiplies factor 6 by a ramp from before to after between two ages.
class IPR_IncrementM : public FloatParamRoutine {
 public:
  IPR_IncrementM(float before, float after, float startAge, float endAge);
  bool Apply(float dt, Particle& p) override;

 private:
  float before_, after_, start_age_, end_age_;
};

class OscilationRoutine : public FloatParamRoutine {
 protected:
  using FloatParamRoutine::FloatParamRoutine;
};

// factor[index] x= cos(age x frequency + phase) x amplitude + offset,
// already once at construction so the first drawing oscillates.
class IPR_Harmonic : public OscilationRoutine {
 public:
  IPR_Harmonic(float frequency, Particle& p, int32_t index, float amplitude, float phase, float offset);
  bool Apply(float dt, Particle& p) override;

 private:
  float phase_, offset_, frequency_, amplitude_;
};

// factor[index] x= noise(time) x amplitude / 2 + offset over the routine's
// own time. One random draw (the noise seed), then one step of 0.
class IPR_Perlin : public OscilationRoutine {
 public:
  IPR_Perlin(float frequency, Particle& p, int32_t index, float amplitude, float offset);
  bool Apply(float dt, Particle& p) override;

  const PerlinNoise2D& Noise() const { return noise_; }

 private:
  float time_ = 0.0f;
  float offset_;
  PerlinNoise2D noise_;
};

// --- conditions ---------------------------------------------------------------

// True when any of its conditions is (in order); false when it has none.
class PRC_OR : public RoutineCondition {
 public:
  void Add(ZQ_SafePtr<RoutineCondition> condition);
  bool Test(float dt, Particle& p) override;
  size_t Size() const { return conditions_.size(); }

 private:
  std::vector<ZQ_SafePtr<RoutineCondition>> conditions_;
};

// True when the drawn centre lies on the negative side of a x + b y + c.
class PRC_CrossLine : public RoutineCondition {
 public:
  PRC_CrossLine(float a, float b, float c) : a_(a), b_(b), c_(c) {}
  bool Test(float dt, Particle& p) override;

 private:
  float a_, b_, c_;
};

// One line per edge of the quad; for a quad laid out like SetCentered's,
// true exactly when the drawn centre is outside it.
class PRC_CrossQuad : public PRC_OR {
 public:
  explicit PRC_CrossQuad(const MediaQuad& q);
};

// --- oscillation settings --------------------------------------------------

// How a factor of new particles oscillates: mode 0 none, 1 harmonic, 2 noise.
// The amplitude is a fraction of the factor.
class OscillationSettings {
 public:
  OscillationSettings();

  // Amplitude, frequency, mode.
  void Load(ArchiveHolder& ar);
  void Save(ArchiveHolder& ar) const;

  // Gives p the routine of the mode on factor[index].
  void Attach(int32_t index, Particle& p) const;

  MediaParamT<int32_t>& Mode() { return mode_; }
  UINTSclaleTo<float>& Frequency() { return frequency_; }
  UINTSclaleTo<float>& Amplitude() { return amplitude_; }
  const MediaParamT<int32_t>& Mode() const { return mode_; }
  const UINTSclaleTo<float>& Frequency() const { return frequency_; }
  const UINTSclaleTo<float>& Amplitude() const { return amplitude_; }

 protected:
  MediaParamT<int32_t> mode_;
  UINTSclaleTo<float> frequency_;  // radians per second of age
  UINTSclaleTo<float> amplitude_;
  // The factor itself swings around 0 by the amplitude in scene units.
  bool absolute_ = false;
};

// For the drawn-centre offsets (factors 4 and 5): amplitude in scene units.
class AbsoluteOscillationSettings : public OscillationSettings {
 public:
  AbsoluteOscillationSettings();
};
