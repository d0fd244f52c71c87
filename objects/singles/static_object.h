#pragma once
// Particle systems that show exactly one textured quad instead of
// particles, placed by four stored corners (objects/singles/one_quad.h).
//
// - TPX_SingleParticle: the quad and its one-quad batch; the base of the
//   static object, never read on its own.
// - TPX_StaticObject: the quad standing where it was placed, fading with
//   its time line and turning slowly about its middle; the base of the
//   particle texts (objects/text/particle_text.h).
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/particle_system_ctrl.h"
#include "platform/math.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"
#include "scene/resman/document_budget.h"

class TPX_SingleParticle : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_SingleParticle";
  static constexpr uint32_t kVersion = 1;

  TPX_SingleParticle() = default;
  TPX_SingleParticle(const TPX_SingleParticle&) = default;

  // The base's steps (frames and effects), then one batch of one quad,
  // its positions written by UpdateQuad.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The quad's positions from the corners, and the picture's texture
  // coordinates again.
  virtual void UpdateQuad();

  // --- record --------------------------------------------------------------------
  // This block (the corners) above the particle-system record; the tail of
  // the records of every class derived from it.
  void SaveRecord(ArchiveHolder& ar) const;
  // A corner coordinate that is not a number reads as 0.
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  MediaQuad& Quad() { return quad_; }
  const MediaQuad& Quad() const { return quad_; }

 protected:
  // The quad of this frame from the frame's drawn area: the box of its
  // corners (as drawn, in `world`) QuadDraws() times; batch 0 draws it only
  // while it fits. Then the appearance's glow, for a class that draws it.
  void ChargeQuad(const math::Matrix& world);
  // How often Render draws the quad.
  virtual double QuadDraws() const { return 1.0; }
  // Whether Render draws the appearance's glow.
  virtual bool DrawsGlow() const { return true; }

  MediaQuad quad_;

 private:
  DrawnShare quad_share_;
};

class TPX_StaticObject : public TPX_SingleParticle {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_StaticObject";
  static constexpr uint32_t kVersion = 1;
  // Degrees a second for each unit of the stored speed.
  static constexpr float kTurnScale = 0.4f;

  // Speed 1 (0.4 degrees a second), not reversed, upright.
  TPX_StaticObject();
  TPX_StaticObject(const TPX_StaticObject&) = default;

  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<TPX_StaticObject>(*this); }
  // Nothing: the quad is the object.
  void EmitParticles(ParticleList&, float) override {}
  // The appearance's clocks and frames; the quad's colour faded by the
  // time line's value; the turn of the frame about the middle of corners
  // 0 and 3 into batch 0's world matrix; the quad's and its glow's draws
  // from the frame's drawn area.
  void Update(double t) override;

  // --- record --------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ------------------------------------------------------------
  // Degrees a second, with the turning clock (object time, steps of at
  // most 0.2 s).
  MediaSpeedParam& TurnSpeed() { return turn_speed_; }
  const MediaSpeedParam& TurnSpeed() const { return turn_speed_; }
  // Not 0: towards shrinking angles.
  MediaParamT<int>& Reverse() { return reverse_; }
  const MediaParamT<int>& Reverse() const { return reverse_; }
  // Degrees, kept in [0, 360) or (-360, 0].
  float Angle() const { return angle_; }
  void SetAngle(float degrees) { angle_ = degrees; }

 private:
  // The angle one frame on: upright while the speed is 0, else turned by
  // the clock's step.
  void Turn(double t);

  MediaSpeedParam turn_speed_;
  MediaParamT<int> reverse_{0};
  float angle_ = 0.0f;
};
