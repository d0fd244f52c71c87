/*
 * Turns angles into unit vectors, draws random directions inside a sector, lays out quad corners,
 * tests points against a rectangle, and moves quads and rectangles to and from an archive. The
 * direction vectors are derived from the angle: a control refreshes them on a notified change,
 * while constructors and assignment call UpdateVectors themselves. A sector draws from the angle
 * itself, not from those vectors. The archive records carry no tag or count, so each reader and
 * writer pair must keep the same field order.
 */
#include "scene/params/shape_params.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "platform/random.h"

namespace {
constexpr float kDegToRad = math::kPi / 180.0f;
}  // namespace

MediaDirection::MediaDirection() : MediaDirection(0u) {}

MediaDirection::MediaDirection(unsigned angle)
    : MediaParamT<unsigned>(angle), watch_(&MediaDirection::UpdateVectors, this, this) {
  UpdateVectors();
}

// watch_ is bound to its own object, so a copy builds a new one instead of taking over the
// other's.
MediaDirection::MediaDirection(const MediaDirection& other)
    : MediaParamT<unsigned>(other), watch_(&MediaDirection::UpdateVectors, this, this) {
  UpdateVectors();
}

MediaDirection& MediaDirection::operator=(const MediaDirection& other) {
  if (this != &other) {
    Assign(other.Value());
    // The quiet Assign does not run the watch, so without this call the vectors would still show
    // the old angle.
    UpdateVectors();
  }
  return *this;
}

void MediaDirection::UpdateVectors() {
  // Reduced first: a float cannot hold a large angle exactly.
  const float theta = float(Value() % 360u) * math::kPi / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  // An angle of 450 is reduced to 90, which gives about (0, 1) here and (-1, 0) for the
  // perpendicular.
  direction_ = {c, s, 0, 0};
  perpendicular_ = {-s, c, 0, 0};
}

MediaSector& MediaSector::operator=(const MediaSector& other) {
  if (this != &other) {
    MediaDirection::operator=(other);
    width_ = other.width_;
  }
  return *this;
}

math::Vec3 MediaSector::RandomDirection() const {
  // The angle reduced and the width clamped first: a float cannot hold a
  // large angle exactly, and no width is wider than the whole circle.
  const float w = float(std::min(width_.Value(), 360u));
  const float r = float(plat::Rand()) / 32767.0f;
  const float a = r * (w - -w) + -w;
  // With angle 90 and width 30, a draw of 0 gives a = -30 and phi = 300 degrees; a draw of 32767
  // gives a = 30 and phi = 240.
  const float phi = (360.0f - (float(Value() % 360u) + a)) * kDegToRad;
  return {std::cos(phi), std::sin(phi), 0};
}

MediaQuad::MediaQuad(const MediaQuad& other) : MediaParam() {
  for (int i = 0; i < 4; ++i) corners_[i].Store(other.corners_[i].Value());
}

MediaQuad& MediaQuad::operator=(const MediaQuad& other) {
  for (int i = 0; i < 4; ++i) corners_[i].Store(other.corners_[i].Value());
  return *this;
}

void MediaQuad::SetCentered(float width, float height, math::Vec3 c) {
  const float hw = width / 2, hh = height / 2;
  // A 4 by 2 quad centred on (10, 5) gets (8, 4), (8, 6), (12, 4) and (12, 6): the smaller y is
  // the top.
  corners_[0].Store({c.x - hw, c.y - hh, c.z});
  corners_[1].Store({c.x - hw, c.y + hh, c.z});
  corners_[2].Store({c.x + hw, c.y - hh, c.z});
  corners_[3].Store({c.x + hw, c.y + hh, c.z});
}

MediaRectangle::MediaRectangle() {
  for (MediaParamT<int>* p : {&left_, &right_, &top_, &bottom_}) p->Assign(0);
}

MediaRectangle::MediaRectangle(const MediaRectangle& other)
    : MediaParam(),
      left_(other.left_),
      right_(other.right_),
      top_(other.top_),
      bottom_(other.bottom_),
      first_(other.first_),
      second_(other.second_) {}

MediaRectangle& MediaRectangle::operator=(const MediaRectangle& other) {
  if (this != &other) {
    left_ = other.left_;
    right_ = other.right_;
    top_ = other.top_;
    bottom_ = other.bottom_;
    first_ = other.first_;
    second_ = other.second_;
  }
  return *this;
}

bool MediaRectangle::Contains(float x, float y) const {
  // With all edges 0 only the point (0, 0) is inside; if left exceeds right, or a coordinate is
  // NaN, nothing is.
  return float(left_.Value()) <= x && x <= float(right_.Value()) && float(top_.Value()) <= y &&
         y <= float(bottom_.Value());
}

bool MediaRectangle::ContainsPoint(float x, float y, const math::Matrix& inverseView,
                                   const math::Matrix& inverseZoom) const {
  // x and y are used without dividing by w, so both matrices must leave w at 1.
  const math::Vec4 p = math::Transform(math::Transform(math::Vec4(x, y, 0, 1), inverseView), inverseZoom);
  return Contains(p.x, p.y);
}

void ReadMediaQuad(ArchiveHolder& ar, MediaQuad& quad) {
  for (int i = 0; i < 4; ++i) {
    math::Vec3 v;
    ar->ReadFloat(v.x);
    ar->ReadFloat(v.y);
    ar->ReadFloat(v.z);
    // Corners become vertices: a value that is not a number is 0.
    for (float* f : {&v.x, &v.y, &v.z}) {
      if (!std::isfinite(*f)) *f = 0;
    }
    quad.Corner(i).Store(v);
  }
}

void WriteMediaQuad(ArchiveHolder& ar, const MediaQuad& quad) {
  for (int i = 0; i < 4; ++i) {
    const math::Vec3& v = quad.Corner(i).Value();
    ar->WriteFloat(v.x);
    ar->WriteFloat(v.y);
    ar->WriteFloat(v.z);
  }
}

void ReadMediaRectangle(ArchiveHolder& ar, MediaRectangle& rect) {
  // The casts give the list one pointer type: the edges are MediaParamT, the two further values
  // only its base MediaParamTB. The list order is the stored order.
  for (MediaParamTB<int>* p : {static_cast<MediaParamTB<int>*>(&rect.Left()), static_cast<MediaParamTB<int>*>(&rect.Right()),
                               static_cast<MediaParamTB<int>*>(&rect.Top()), static_cast<MediaParamTB<int>*>(&rect.Bottom()),
                               &rect.First(), &rect.Second()}) {
    int32_t v = 0;
    ar->ReadInt(v);
    p->Store(v);
  }
}

void WriteMediaRectangle(ArchiveHolder& ar, const MediaRectangle& rect) {
  for (const MediaParamTB<int>* p : {static_cast<const MediaParamTB<int>*>(&rect.Left()),
                                     static_cast<const MediaParamTB<int>*>(&rect.Right()),
                                     static_cast<const MediaParamTB<int>*>(&rect.Top()),
                                     static_cast<const MediaParamTB<int>*>(&rect.Bottom()), &rect.First(),
                                     &rect.Second()}) {
    ar->WriteInt(p->Value());
  }
}
