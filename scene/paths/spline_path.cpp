/*
 * Turns control points and their handles into a polyline of records with unit tangents and running
 * lengths, and moves cursors along it by distance. RebuildCurve tessellates the points into the
 * shared records, which the cursors read through the same pointer. A cursor's place is a record
 * index plus an offset into the segment starting there. The last record starts no segment, so a
 * walk needs two records.
 */
#include "scene/paths/spline_path.h"

#include <algorithm>

// The records are cloned: with a shared pointer, rebuilding one path would change the curve under
// the other's cursors.
SplinePath::SplinePath(const SplinePath& other)
    : SmartPath<DX_BSplinePnt>(other),
      records_(std::make_shared<SegmentRecords>(*other.records_)),
      total_length_(other.total_length_) {}

// Handles are offsets from their point. The new in handle reaches about a third of the way back,
// and the last point's out handle mirrors its own in handle to avoid a corner.
DX_BSplinePnt* SplinePath::AppendPoint(const DX_SmartPnt& point, MediaControl* origin) {
  auto n = MakeSafe<DX_BSplinePnt>(point);
  if (!points_.empty()) {
    DX_BSplinePnt& last = *points_.back();
    const math::Vec3 l = last.Value();
    const math::Vec3 p = n->Value();
    n->InHandle().Assign((l - p) * 0.33f);
    const math::Vec3 mirrored = -last.InHandle().Value();
    if (ParamValuesDiffer(last.OutHandle().Value(), mirrored)) last.OutHandle().SetValue(mirrored);
    // A zero in handle leaves nothing to mirror, so aim at the new point: from x = 0 to x = 100
    // its in handle is -33 and this becomes 33.
    if (last.OutHandle().Value() == math::Vec3{}) last.OutHandle().SetValue(-n->InHandle().Value());
  }
  DX_BSplinePnt* raw = n.Get();
  points_.push_back(std::move(n));
  NotifyChanged(origin);
  return raw;
}

// Assigns into the existing vector so that cursors see the new curve; their index and offset are
// not reset.
void SplinePath::RebuildCurve() { *records_ = Tessellate(kStepsPerSpan, false); }

void SplinePath::ForEachSegment(SegmentFn fn) const {
  const SegmentRecords& r = *records_;
  for (size_t i = 1; i < r.size(); ++i) fn(r[i - 1].position, r[i].position);
}

ZQ_SafePtr<PathCursor> SplinePath::CreateCursor() const { return MakeSafe<PathCursor>(CursorAtStart()); }

PathCursor SplinePath::CursorAtStart() const { return PathCursor(records_); }

// Does not store the records, yet overwrites total_length_, with 0 when there are fewer than two
// points.
SegmentRecords SplinePath::Tessellate(int32_t steps, bool reversed) {
  SegmentRecords result;
  total_length_ = 0.0f;
  const int32_t n = std::max(steps, 1);
  const size_t m = points_.size();
  if (m < 2) return result;

  std::vector<math::Vec3> positions, derivatives;
  positions.reserve((m - 1) * (static_cast<size_t>(n) + 1));
  derivatives.reserve(positions.capacity());
  const float inv = 1.0f / static_cast<float>(n);
  auto span = [&](math::Vec3 p0, math::Vec3 p1, math::Vec3 p2, math::Vec3 p3) {
    // Skips the first sample where the previous span ended on it, so the joint is not doubled:
    // three distinct points at 20 steps give 21 + 20 = 41 records.
    const int32_t first = (!positions.empty() && positions.back() == p0) ? 1 : 0;
    for (int32_t k = first; k <= n; ++k) {
      const float t = static_cast<float>(k) * inv;
      const float u = 1.0f - t;
      positions.push_back(p0 * (u * u * u) + p1 * (3.0f * t * u * u) + p2 * (3.0f * t * t * u) +
                          p3 * (t * t * t));
      derivatives.push_back((p1 - p0) * (3.0f * u * u) + (p2 - p1) * (6.0f * u * t) +
                            (p3 - p2) * (3.0f * t * t));
    }
  };
  if (!reversed) {
    for (size_t i = 1; i < m; ++i) {
      const DX_BSplinePnt& a = *points_[i - 1];
      const DX_BSplinePnt& b = *points_[i];
      span(a.Value(), a.Value() + a.OutHandle().Value(), b.Value() + b.InHandle().Value(), b.Value());
    }
  } else {
    for (size_t i = m - 1; i >= 1; --i) {
      const DX_BSplinePnt& a = *points_[i - 1];
      const DX_BSplinePnt& b = *points_[i];
      span(b.Value(), b.Value() + b.InHandle().Value(), a.Value() + a.OutHandle().Value(), a.Value());
    }
  }

  result.reserve(positions.size());
  for (size_t j = 0; j < positions.size(); ++j) {
    // A length is known only once the next position is, so it goes to the previous record.
    // Segments of 3 and 4 give cumulative 3 and 7; the last record keeps 0.
    if (j > 0) {
      const float len = math::Length(positions[j] - positions[j - 1]);
      result.back().length = len;
      total_length_ += len;
      result.back().cumulative = total_length_;
    }
    result.push_back({positions[j], math::Normalize(derivatives[j]), 0.0f, 0.0f});
  }
  return result;
}

// --- cursor --------------------------------------------------------------

namespace {
// Moves sideways across the tangent in the xy plane: tangent (1, 0) with side 5 shifts y by -5.
math::Vec3 Shifted(const SegmentRecord& r, float side) {
  return {r.position.x + r.tangent.y * side, r.position.y - r.tangent.x * side, 0.0f};
}
}  // namespace

// Tries the step without moving the cursor. With segments of 10, offset 4 and step 12, 16 ends 6
// into the next segment, giving 2.
int32_t PathCursor::CountSegmentsSpanned(float step) const {
  const int32_t count = Count();
  if (count < 2 || step == 0.0f) return 0;
  float e = offset_ + step;
  int32_t i = index_;
  while (i < count - 1 && e > At(i).length) {
    e -= At(i).length;
    ++i;
  }
  return i - index_ + 1;
}

bool PathCursor::StepToNextPoint(float& distance, math::Vec3& position, math::Vec3& direction) {
  if (Count() < 2) {
    distance = 0.0f;
    return false;
  }
  if (AtEnd()) {
    position = records_->back().position;
    direction = records_->back().tangent;
    distance = 0.0f;
    return false;
  }
  distance += offset_;
  offset_ = 0.0f;
  const SegmentRecord& r = At(index_);
  // True means the next record was reached and distance holds the rest, so the caller can call
  // again.
  if (distance > r.length) {
    distance -= r.length;
    position = At(index_ + 1).position;
    direction = At(index_ + 1).tangent;
    ++index_;
    return true;
  }
  if (r.length > 0.0f) {
    direction = (At(index_ + 1).position - r.position) / r.length;
    position = r.position + direction * distance;
  } else {
    direction = r.tangent;
    position = r.position;
  }
  distance = 0.0f;
  return false;
}

bool PathCursor::Advance(float distance, math::Vec3& position, math::Vec3& direction) {
  if (Count() < 2) return false;
  for (;;) {
    if (AtEnd()) {
      position = records_->back().position;
      direction = records_->back().tangent;
      return false;
    }
    const SegmentRecord& r = At(index_);
    // Being strict, this moves on when distance equals the length, which also steps over
    // zero-length segments.
    if (distance < r.length) {
      direction = r.length > 0.0f ? (At(index_ + 1).position - r.position) / r.length : r.tangent;
      position = r.position + direction * distance;
      offset_ = distance;
      return true;
    }
    distance -= r.length;
    ++index_;
  }
}

// Interpolates between shifted records, so adjoining segments meet at the same shifted joint. The
// direction is the shifted segment's whole vector, not a unit one.
bool PathCursor::AdvanceOffset(float step, float side, math::Vec3& position, math::Vec3& direction) {
  const int32_t count = Count();
  if (count < 2) return false;
  auto at = [&](int32_t i) {
    const SegmentRecord& r = At(i);
    const math::Vec3 s = Shifted(r, side);
    const math::Vec3 d = Shifted(At(i + 1), side) - s;
    const float f = r.length > 0.0f ? offset_ / r.length : 0.0f;
    position = {s.x + d.x * f, s.y + d.y * f, 0.0f};
    direction = {d.x, d.y, 0.0f};
  };
  for (;;) {
    if (AtEnd()) {
      index_ = count - 2;
      offset_ = At(index_).length;
      at(index_);
      return false;
    }
    offset_ += step;
    if (offset_ <= At(index_).length) {
      at(index_);
      return true;
    }
    offset_ -= At(index_).length;
    ++index_;
    // The step is already in offset_ and must not be added again.
    step = 0.0f;
  }
}

bool PathCursor::SeekOffset(float distance, float side, math::Vec3& position, math::Vec3& direction) {
  const int32_t count = Count();
  if (count < 2 || distance < 0.0f) return false;
  if (distance > At(count - 2).cumulative) {
    index_ = count - 2;
    offset_ = At(index_).length;
    AdvanceOffset(0.0f, side, position, direction);
    return false;
  }
  // The search keeps lo at or before the wanted segment, and AdvanceOffset walks the rest. With
  // four segments of 10 and distance 25, mid = 2 covers 20 to 30 and breaks with lo = 0; the walk
  // then ends at index 2, offset 5.
  int32_t lo = 0, hi = count - 1;
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    const SegmentRecord& r = At(mid);
    if (distance > r.cumulative) {
      lo = mid;
    } else if (distance < r.cumulative - r.length) {
      hi = mid;
    } else {
      break;
    }
  }
  index_ = lo;
  offset_ = 0.0f;
  const SegmentRecord& r = At(lo);
  return AdvanceOffset(distance - (r.cumulative - r.length), side, position, direction);
}

bool PathCursor::PointAtIndex(float side, int32_t index, math::Vec3& position,
                              math::Vec3& direction) const {
  const int32_t count = Count();
  if (count < 2) return false;
  const SegmentRecord& r = At(std::clamp(index, 0, count - 1));
  position = Shifted(r, side);
  direction = r.tangent;
  return true;
}
