#pragma once
// Shape parameters: a direction with its unit vectors, an emission sector,
// a quad of four corners and a rectangle with its hit test.
#include <cstdint>

#include "platform/math.h"
#include "scene/params/callback_ctrl.h"
#include "scene/params/media_param.h"

class ArchiveHolder;

// An angle in degrees with its direction (cos, sin) and perpendicular
// (-sin, cos), kept in step by a control on the angle.
class MediaDirection : public MediaParamT<unsigned> {
 public:
  MediaDirection();
  explicit MediaDirection(unsigned angle);
  MediaDirection(const MediaDirection& other);
  // The angle assigned quietly, the vectors recomputed.
  MediaDirection& operator=(const MediaDirection& other);

  void UpdateVectors();
  const math::Vec4& Direction() const { return direction_; }
  const math::Vec4& Perpendicular() const { return perpendicular_; }

 private:
  math::Vec4 direction_;
  math::Vec4 perpendicular_;
  SmartCalbackCtrl<MediaDirection> watch_;
};

// A direction with a half-opening on each side, in degrees.
class MediaSector : public MediaDirection {
 public:
  MediaSector() : width_(0u) {}
  MediaSector(const MediaSector&) = default;
  MediaSector& operator=(const MediaSector& other);

  // (1, 0, 0) turned about Z by 360 - (angle + a), a uniform in
  // [-width, width]: the sector is walked clockwise. One random draw. The
  // angle is taken mod 360 and the width at most 360.
  math::Vec3 RandomDirection() const;

  MediaParamT<unsigned>& Width() { return width_; }
  const MediaParamT<unsigned>& Width() const { return width_; }

 private:
  MediaParamT<unsigned> width_;
};

// Four corners: 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
class MediaQuad : public MediaParam {
 public:
  MediaQuad() = default;
  MediaQuad(const MediaQuad& other);
  MediaQuad& operator=(const MediaQuad& other);

  // Written straight into the corners; nobody is told.
  void SetCentered(float width, float height, math::Vec3 centre);

  MediaParamTB<math::Vec3>& Corner(int i) { return corners_[i & 3]; }
  const MediaParamTB<math::Vec3>& Corner(int i) const { return corners_[i & 3]; }

 private:
  MediaParamTB<math::Vec3> corners_[4];
};

class MediaRectangle : public MediaParam {
 public:
  MediaRectangle();
  MediaRectangle(const MediaRectangle& other);
  MediaRectangle& operator=(const MediaRectangle& other);

  // The window point (x, y, 0, 1) taken through the inverse view and then
  // the inverse zoom matrix, tested against the edges, bounds included.
  bool ContainsPoint(float x, float y, const math::Matrix& inverseView, const math::Matrix& inverseZoom) const;
  // A point already in the rectangle's coordinates.
  bool Contains(float x, float y) const;

  MediaParamT<int>& Left() { return left_; }
  MediaParamT<int>& Right() { return right_; }
  MediaParamT<int>& Top() { return top_; }
  MediaParamT<int>& Bottom() { return bottom_; }
  // The two further values (centre x and y for the classes that use them).
  MediaParamTB<int>& First() { return first_; }
  MediaParamTB<int>& Second() { return second_; }
  const MediaParamT<int>& Left() const { return left_; }
  const MediaParamT<int>& Right() const { return right_; }
  const MediaParamT<int>& Top() const { return top_; }
  const MediaParamT<int>& Bottom() const { return bottom_; }
  const MediaParamTB<int>& First() const { return first_; }
  const MediaParamTB<int>& Second() const { return second_; }

 private:
  MediaParamT<int> left_, right_, top_, bottom_;
  MediaParamTB<int> first_, second_;
};

// Twelve floats: corners 0 to 3, x, y, z each, straight into the corners.
void ReadMediaQuad(ArchiveHolder& ar, MediaQuad& quad);
void WriteMediaQuad(ArchiveHolder& ar, const MediaQuad& quad);
// Six Int: left, right, top, bottom, first and second further value.
void ReadMediaRectangle(ArchiveHolder& ar, MediaRectangle& rect);
void WriteMediaRectangle(ArchiveHolder& ar, const MediaRectangle& rect);
