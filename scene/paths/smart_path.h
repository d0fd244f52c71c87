#pragma once
// Point paths: a parameter holding a list of shared points and the curve
// sampled from them (the polyline, or 100 steps of a natural cubic spline
// when smoothing is on and there are more than two points), with the walk
// state of a back-and-forth traversal.
#include <cstdint>
#include <functional>
#include <vector>

#include "document/safe_ptr.h"
#include "platform/math.h"
#include "scene/params/media_param.h"
#include "scene/params/undo_ctrl.h"
#include "scene/paths/smart_point.h"

class TPX_PathCtrlPoints : public MediaParam {
 public:
  using SegmentFn = std::function<void(const math::Vec3&, const math::Vec3&)>;

  TPX_PathCtrlPoints() { smoothing_.Assign(0); }
  TPX_PathCtrlPoints(const TPX_PathCtrlPoints& other);
  TPX_PathCtrlPoints& operator=(const TPX_PathCtrlPoints&) = delete;

  virtual int32_t GetPointCount() const = 0;
  virtual void RemovePoint(int32_t index, MediaControl* origin) = 0;
  virtual DX_SmartPnt* GetPoint(int32_t index) const = 0;
  virtual DX_SmartPnt* AppendPoint(const DX_SmartPnt& point, MediaControl* origin) = 0;
  virtual void RebuildCurve();
  virtual void ForEachSegment(SegmentFn fn) const;

  // The position at the walk's distance along the sampled curve, going back
  // and forth. The owner adds the distance travelled to Distance() first.
  math::Vec3 GetPingPongPosition();

  MediaParamT<int>& Smoothing() { return smoothing_; }
  const MediaParamT<int>& Smoothing() const { return smoothing_; }
  const std::vector<math::Vec3>& Curve() const { return curve_; }

  float& Distance() { return distance_; }
  int32_t WalkIndex() const { return index_; }
  bool Forward() const { return forward_; }
  const math::Vec3& Direction() const { return direction_; }
  // Back to the first point, at distance 0, facing forward, no direction.
  void ResetWalk();

 protected:
  // The sampled curve through these positions, as the smoothing switch says.
  void SetCurveFrom(const std::vector<math::Vec3>& positions);

  MediaParamT<int> smoothing_;
  float distance_ = 0.0f;
  int32_t index_ = 0;
  bool forward_ = true;
  math::Vec3 direction_{};
  std::vector<math::Vec3> curve_;
  double trip_length_ = 0.0;  // there and back along the curve
};

template <class T>
class SmartPath : public TPX_PathCtrlPoints {
 public:
  using Point = T;

  SmartPath() : undo_(this) { AttachUndo(); }
  // Shares the points with the source; its own undo control.
  SmartPath(const SmartPath& other) : TPX_PathCtrlPoints(other), points_(other.points_), undo_(this) {
    AttachUndo();
  }
  ~SmartPath() override { MediaParam::RemoveControl(&undo_); }

  int32_t GetPointCount() const override { return static_cast<int32_t>(points_.size()); }
  // Null outside the list.
  T* GetPoint(int32_t index) const override {
    return InRange(index) ? points_[static_cast<size_t>(index)].Get() : nullptr;
  }
  // An index outside the list changes nothing.
  void RemovePoint(int32_t index, MediaControl* origin) override {
    if (!InRange(index)) return;
    points_.erase(points_.begin() + index);
    NotifyChanged(origin);
  }
  T* AppendPoint(const DX_SmartPnt& point, MediaControl* origin) override {
    auto p = MakeSafe<T>(point);
    T* raw = p.Get();
    points_.push_back(std::move(p));
    NotifyChanged(origin);
    return raw;
  }
  void RebuildCurve() override;

  std::vector<ZQ_SafePtr<T>>& Points() { return points_; }
  const std::vector<ZQ_SafePtr<T>>& Points() const { return points_; }
  UndoVectorCtrl<T, SmartPath<T>>& Undo() { return undo_; }

 protected:
  std::vector<ZQ_SafePtr<T>> points_;

 private:
  bool InRange(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < points_.size(); }
  void AttachUndo() {
    AddControl(&undo_);
    undo_.OnParamChanged(nullptr);
  }
  UndoVectorCtrl<T, SmartPath<T>> undo_;
};

template <class T>
void SmartPath<T>::RebuildCurve() {
  std::vector<math::Vec3> positions;
  positions.reserve(points_.size());
  for (const auto& p : points_) positions.push_back(p->Value());
  SetCurveFrom(positions);
}

extern template class SmartPath<DX_SmartPnt>;
extern template class SmartPath<DX_BSplinePnt>;
extern template class SmartPath<DX_CamPathPnt>;

// The camera's route.
class CameraPath : public SmartPath<DX_CamPathPnt> {
 public:
  int32_t Spare() const { return spare_; }

 private:
  int32_t spare_ = -1;
};
