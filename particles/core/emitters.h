#pragma once
// Emitters: a geometry that places new particles (a point, a box, a disc,
// a sector) and a counter that says how many a step produces (an even rate,
// random intervals). Systems keep them in pairs.
#include <cstdint>

#include "particles/core/particle.h"
#include "platform/math.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"

class TPX_ImetterGeom {
 public:
  virtual ~TPX_ImetterGeom() = default;

  // out becomes a list of count new particles (count clamped to
  // 0 .. kMaxParticles) in creation order; it is their only holder.
  void CreateParticles(ParticleList& out, int32_t count) const;

 protected:
  // The next particle's position, drawing in the geometry's order.
  virtual math::Vec3 NextPosition() const = 0;
};

class TPX_PointImitter : public TPX_ImetterGeom {
 public:
  // The middle of the current render context's visible area, stored quietly.
  void PlaceAtScreenCentre();

  MediaParamT<math::Vec3>& Point() { return point_; }
  const MediaParamT<math::Vec3>& Point() const { return point_; }

 protected:
  math::Vec3 NextPosition() const override { return point_.Value(); }

  MediaParamT<math::Vec3> point_;
};

// Uniform in the axis-aligned box between corners 0 and 3 (either way
// round), at z 0; y is drawn before x.
class TPX_RectImitter : public TPX_ImetterGeom {
 public:
  MediaQuad& Rect() { return rect_; }
  const MediaQuad& Rect() const { return rect_; }

 protected:
  math::Vec3 NextPosition() const override;

 private:
  MediaQuad rect_;
};

// Around the point within half the diameter, the radius drawn uniformly
// (denser near the centre), then the angle.
class TPX_CircleImitter : public TPX_PointImitter {
 public:
  float Diameter() const { return diameter_; }
  void SetDiameter(float d) { diameter_ = d; }

 protected:
  math::Vec3 NextPosition() const override;

 private:
  float diameter_ = 0.0f;
};

// Around the point within the radius, in the sector's arc of angle ± width / 2.
class TPX_SectorImitter : public TPX_PointImitter {
 public:
  MediaSector& Sector() { return sector_; }
  MediaParamT<unsigned>& Radius() { return radius_; }
  const MediaSector& Sector() const { return sector_; }
  const MediaParamT<unsigned>& Radius() const { return radius_; }

 protected:
  math::Vec3 NextPosition() const override;

 private:
  MediaSector sector_;
  MediaParamT<unsigned> radius_{0u};
};

class TPX_ImetterCaunter {
 public:
  virtual ~TPX_ImetterCaunter() = default;
  // Particles due after a step of dt; at most kMaxParticles.
  virtual int32_t CountToEmit(float dt) = 0;
};

// Rate x time particles however the steps are cut: the fraction is carried.
class TPX_EvenImitter : public TPX_ImetterCaunter {
 public:
  TPX_EvenImitter();
  int32_t CountToEmit(float dt) override;

  UINTSclaleTo<float>& Rate() { return rate_; }  // particles per second
  const UINTSclaleTo<float>& Rate() const { return rate_; }
  float Carry() const { return carry_; }
  void SetCarry(float carry) { carry_ = carry; }

 private:
  float carry_ = 0.0f;
  UINTSclaleTo<float> rate_;
};

// One particle at the first step, then one after each random interval
// between the bounds (seconds) of accumulated time.
class TPX_RndImitter : public TPX_ImetterCaunter {
 public:
  TPX_RndImitter() : lower_(0.5f), upper_(1.5f) {}
  int32_t CountToEmit(float dt) override;

  MediaParamT<float>& Lower() { return lower_; }
  MediaParamT<float>& Upper() { return upper_; }
  const MediaParamT<float>& Lower() const { return lower_; }
  const MediaParamT<float>& Upper() const { return upper_; }
  float Accumulated() const { return accumulated_; }
  float NextTime() const { return next_; }
  void SetTimes(float accumulated, float next) {
    accumulated_ = accumulated;
    next_ = next;
  }

 private:
  int32_t spare_ = 0;  // kept with the counter; nothing reads it
  MediaParamT<float> lower_;
  MediaParamT<float> upper_;
  float accumulated_ = 0.0f;
  float next_ = 0.0f;
};

// out = the geometry's particles for the counter's count after dt.
void EmitFromPair(const TPX_ImetterGeom& geometry, TPX_ImetterCaunter& counter, ParticleList& out, float dt);
