/*
 * Samples a path's points into a curve and walks a position back and forth along it. SetCurveFrom
 * replaces the samples and the trip length but leaves the walk alone, so GetPingPongPosition first
 * repairs an index or direction that no longer fits. The walk state is the last sample reached,
 * the facing, and the distance beyond that sample; each call uses up whole segments and keeps the
 * remainder.
 */
#include "scene/paths/smart_path.h"

#include <cmath>

#include "scene/paths/parametric_spline.h"

// The header declares these instantiations extern, so the definitions must exist here once.
template class SmartPath<DX_SmartPnt>;
template class SmartPath<DX_BSplinePnt>;
template class SmartPath<DX_CamPathPnt>;

TPX_PathCtrlPoints::TPX_PathCtrlPoints(const TPX_PathCtrlPoints& other)
    : MediaParam(),
      smoothing_(other.smoothing_),
      distance_(other.distance_),
      index_(other.index_),
      forward_(other.forward_),
      direction_(other.direction_),
      curve_(other.curve_),
      trip_length_(other.trip_length_) {}

void TPX_PathCtrlPoints::SetCurveFrom(const std::vector<math::Vec3>& positions) {
  curve_.clear();
  if (smoothing_.Value() != 0 && positions.size() > 2) {
    ParametricSpline2D spline;
    for (size_t i = 0; i < positions.size(); ++i) {
      // The point's index is its parameter, which keeps parameters increasing even when points
      // coincide. z is not passed on, so a smoothed curve lies at z = 0.
      spline.Append(static_cast<double>(i), positions[i].x, positions[i].y);
    }
    spline.Fit();
    spline.Sample(curve_);
  } else {
    curve_ = positions;
  }
  trip_length_ = 0.0;
  for (size_t i = 0; i + 1 < curve_.size(); ++i) {
    // Each segment counts twice, for there and back: lengths 3 and 4 give a trip of 14.
    trip_length_ += 2.0 * math::Length(curve_[i + 1] - curve_[i]);
  }
}

void TPX_PathCtrlPoints::RebuildCurve() {
  std::vector<math::Vec3> positions;
  for (int32_t i = 0; i < GetPointCount(); ++i) positions.push_back(GetPoint(i)->Value());
  SetCurveFrom(positions);
}

void TPX_PathCtrlPoints::ForEachSegment(SegmentFn fn) const {
  for (size_t i = 0; i + 1 < curve_.size(); ++i) fn(curve_[i], curve_[i + 1]);
}

void TPX_PathCtrlPoints::ResetWalk() {
  distance_ = 0.0f;
  index_ = 0;
  direction_ = {};
  forward_ = true;
}

math::Vec3 TPX_PathCtrlPoints::GetPingPongPosition() {
  const int32_t m = static_cast<int32_t>(curve_.size());
  if (m == 0) return {};
  if (m == 1) {
    distance_ = 0.0f;
    return curve_[0];
  }
  if (index_ >= m || index_ < 0) ResetWalk();
  if (!std::isfinite(distance_) || distance_ < 0.0f) distance_ = 0.0f;
  // A curve rebuilt with fewer samples can leave the walk at an end facing out.
  if (forward_ && index_ >= m - 1) forward_ = false;
  if (!forward_ && index_ <= 0) forward_ = true;

  // One trip there and back returns the walk to the same state, so whole
  // trips are dropped; a curve without length stays where it is.
  const double cycle = trip_length_;
  if (!(cycle > 0.0) || !std::isfinite(cycle)) {
    distance_ = 0.0f;
    direction_ = {};
    return curve_[index_];
  }
  if (distance_ >= cycle) distance_ = static_cast<float>(std::fmod(static_cast<double>(distance_), cycle));

  // Bounded: after dropping whole trips at most one more trip is walked.
  for (int32_t guard = 0; guard < 4 * m + 4; ++guard) {
    const int32_t next = forward_ ? index_ + 1 : index_ - 1;
    const math::Vec3 d = curve_[next] - curve_[index_];
    const float len = math::Length(d);
    direction_ = len > 0.0f ? d / len : math::Vec3{};
    // Take samples (0, 0), (3, 0), (3, 4) and distance 5 from the start: the first segment uses 3,
    // and the remaining 2 gives (3, 2). Because the test is strict, segments without length are
    // stepped over.
    if (len > distance_) return curve_[index_] + direction_ * distance_;
    index_ = next;
    // Turning at both ends keeps the next index inside the curve; with two samples it turns after
    // every step.
    if (next == 0 || next == m - 1) forward_ = !forward_;
    distance_ -= len;
  }
  distance_ = 0.0f;
  return curve_[index_];
}
