#pragma once
// The bases of the effects that move the picture along a direction
// (ZQ_DirectionBased) or distort it around a centre (ZQ_CentralBased) or a
// line through one (ZQ_LineBased). They are read only as parts of their
// subclasses' records and sit in no registry; none draws or clones.
#include <cstdint>
#include <string_view>

#include "effects/base/fx_constructor.h"
#include "platform/math.h"
#include "scene/params/callback_ctrl.h"
#include "scene/params/shape_params.h"

// v turned about Z by 360 - angle degrees (the angle reduced mod 360
// first): an angle turns clockwise in mathematical axes, counter-clockwise
// on the screen, whose y points down. (1, 0) gives (cos a, -sin a).
math::Vec4 TurnedByAngle(math::Vec4 v, unsigned angle);

// The strength of an effect with two strengths by mode: 0 gives `first`,
// 1 (or below) `second`; 2 and up swing from -low to high by the effect's
// modulation (2 triangle, 3 sine, 4 noise; modes above 4 rest halfway, at
// (high - low) / 2).
float ModeAmount(const ZQ_FX_Constructor& fx, int32_t mode, float first, float second, float high, float low);

class ZQ_DirectionBased : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_DirectionBased";
  static constexpr uint32_t kVersion = 1;

  ZQ_DirectionBased();
  // Own change control; the direction recomputed from the copied angle.
  ZQ_DirectionBased(const ZQ_DirectionBased& other);

  // The unit direction from the angle; the angle's change control runs it.
  void UpdateDirection();

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Direction speed, angle (stored plainly), then the effect base's record.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Speed or amplitude along the direction: its use is the subclass's.
  UINTSclaleTo<float>& DirectionSpeed() { return direction_speed_; }
  const UINTSclaleTo<float>& DirectionSpeed() const { return direction_speed_; }
  MediaParamT<unsigned>& Angle() { return angle_; }
  const MediaParamT<unsigned>& Angle() const { return angle_; }
  const math::Vec4& Direction() const { return direction_; }

 private:
  UINTSclaleTo<float> direction_speed_;
  MediaParamT<unsigned> angle_{0u};
  math::Vec4 direction_{1, 0, 0, 0};
  ControlHolder<ZQ_DirectionBased> controls_{this};
};

class ZQ_CentralBased : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_CentralBased";
  static constexpr uint32_t kVersion = 1;

  ZQ_CentralBased() = default;
  ZQ_CentralBased(const ZQ_CentralBased& other) = default;

  // An object made here rather than read (its GUID not kept) centres
  // itself on the scene first; then the effect base's resources.
  void LoadResources(const TextureRef& mask) override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // The centre, then the effect base's record.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // In scene units.
  MediaParamT<math::Vec3>& Centre() { return centre_; }
  const MediaParamT<math::Vec3>& Centre() const { return centre_; }

  // The centre in the picture's texture coordinates (the render context's
  // image size; a picture without a size counts as 1 x 1).
  math::Vec2 CentreOnPicture() const;

 protected:
  // "Center": CentreOnPicture.
  void SetCentreParam(gfx::Effect& effect) const;
  // Three floats; one that is not finite reads as 0.
  void ReadCentre(ArchiveHolder& ar);
  void WriteCentre(ArchiveHolder& ar) const;

 private:
  MediaParamT<math::Vec3> centre_{math::Vec3{0, 0, 0}};
};

// A line through the centre at an angle, handed to the shader as two line
// equations A u + B v + C = 0 in texture coordinates (the line and its
// perpendicular through the centre), computed when the slide starts.
class ZQ_LineBased : public ZQ_CentralBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_LineBased";
  static constexpr uint32_t kVersion = 1;

  ZQ_LineBased() = default;
  ZQ_LineBased(const ZQ_LineBased& other) = default;

  // The centre's resources, then ComputeLines.
  void LoadResources(const TextureRef& mask) override;
  // Ln and Lt with (A, B) of length 1: A u + B v + C is the signed distance
  // from each line in texture units.
  void ComputeLines();
  // Ln as above; Lt keeps the length of its own (A, B).
  void ComputeLinesVariant();
  // SetCommonParams, then "Center", "Ln", "Lt", "t" and "n".
  void SetLineParams(ZQ_ABRender& layer);

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Line angle, the centre, then directly the effect base's record: no
  // block of the centred base comes in between.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  MediaDirection& LineDirection() { return line_direction_; }
  const MediaDirection& LineDirection() const { return line_direction_; }
  const math::Vec3& Ln() const { return ln_; }
  const math::Vec3& Lt() const { return lt_; }

 private:
  // The picture size and the line's points in texture coordinates.
  struct LinePoints {
    float w, h;      // picture size
    float a, e;      // the centre
    float b, d;      // one unit along the direction (y flipped)
    float hh, o;     // one unit along the perpendicular (y flipped)
  };
  LinePoints Points() const;

  MediaDirection line_direction_;
  math::Vec3 ln_{0, 0, 0};
  math::Vec3 lt_{0, 0, 0};
};
