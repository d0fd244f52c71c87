#pragma once
// The spline path of line and path particle systems: cubic Bezier spans
// through control points with in and out handles, tessellated into segment
// records, and cursors that walk those records by distance.
#include <cstdint>
#include <memory>
#include <vector>

#include "document/safe_ptr.h"
#include "platform/math.h"
#include "scene/paths/smart_path.h"

struct SegmentRecord {
  math::Vec3 position;
  math::Vec3 tangent;  // unit
  float length = 0.0f;      // to the next record's position
  float cumulative = 0.0f;  // from the first record to the next record's position
};

using SegmentRecords = std::vector<SegmentRecord>;

class PathCursor;

class SplinePath : public SmartPath<DX_BSplinePnt> {
 public:
  static constexpr int32_t kStepsPerSpan = 20;

  SplinePath() : records_(std::make_shared<SegmentRecords>()) {}
  SplinePath(const SplinePath& other);

  // New point at the given position; the previous last point's handles are
  // made to run smoothly into it.
  DX_BSplinePnt* AppendPoint(const DX_SmartPnt& point, MediaControl* origin) override;
  void RebuildCurve() override;
  void ForEachSegment(SegmentFn fn) const override;

  // Records of the spans, steps per span each, from the last point to the
  // first when reversed; sets the total length.
  SegmentRecords Tessellate(int32_t steps, bool reversed);
  ZQ_SafePtr<PathCursor> CreateCursor() const;
  // The same cursor by value, for an owner that keeps it in itself.
  PathCursor CursorAtStart() const;

  const SegmentRecords& Records() const { return *records_; }
  float TotalLength() const { return total_length_; }

 private:
  // Shared with the cursors, which see every rebuild and stay valid if the
  // path goes first.
  std::shared_ptr<SegmentRecords> records_;
  float total_length_ = 0.0f;
};

class PathCursor {
 public:
  explicit PathCursor(std::shared_ptr<const SegmentRecords> records) : records_(std::move(records)) {}

  int32_t CountSegmentsSpanned(float step) const;
  bool StepToNextPoint(float& distance, math::Vec3& position, math::Vec3& direction);
  bool Advance(float distance, math::Vec3& position, math::Vec3& direction);
  bool AdvanceOffset(float step, float side, math::Vec3& position, math::Vec3& direction);
  bool SeekOffset(float distance, float side, math::Vec3& position, math::Vec3& direction);
  bool PointAtIndex(float side, int32_t index, math::Vec3& position, math::Vec3& direction) const;

  void Restart() {
    index_ = 0;
    offset_ = 0.0f;
  }
  // The length of the walked path; 0 with fewer than 2 records.
  float PathLength() const { return Count() < 2 ? 0.0f : At(Count() - 2).cumulative; }
  int32_t Index() const { return index_; }
  float Offset() const { return offset_; }
  void Set(int32_t index, float offset) {
    index_ = index;
    offset_ = offset;
  }

 private:
  int32_t Count() const { return static_cast<int32_t>(records_->size()); }
  bool AtEnd() const { return index_ >= Count() - 1; }
  const SegmentRecord& At(int32_t i) const { return (*records_)[static_cast<size_t>(i)]; }

  std::shared_ptr<const SegmentRecords> records_;
  int32_t index_ = 0;
  float offset_ = 0.0f;
};
