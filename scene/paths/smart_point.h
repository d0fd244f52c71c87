#pragma once
// Point parameters of point paths: a plain point with an optional shared
// attachment, a spline control point with in and out handles, and a camera
// route point with travel time and zoom.
#include <vector>

#include "document/safe_ptr.h"
#include "platform/math.h"
#include "scene/params/media_param.h"

class ArchiveHolder;
class DX_SmartPnt;
class DX_BSplinePnt;

// Whatever an editing host hangs on a point; shared between copies.
class DX_PointAttachment {
 public:
  virtual ~DX_PointAttachment() = default;
};

// Double dispatch for an editing host.
class DX_PointVisitor {
 public:
  virtual ~DX_PointVisitor() = default;
  virtual void VisitSplinePoint(DX_BSplinePnt& point) = 0;
  virtual void VisitPoint(DX_SmartPnt& point) = 0;
};

class DX_SmartPnt : public MediaParamT<math::Vec3> {
 public:
  DX_SmartPnt() = default;
  explicit DX_SmartPnt(math::Vec3 position) : MediaParamT<math::Vec3>(position) {}
  // Position copied, attachment shared.
  DX_SmartPnt(const DX_SmartPnt& other) = default;
  DX_SmartPnt& operator=(const DX_SmartPnt& other) {
    Assign(other);
    return *this;
  }

  using MediaParamT<math::Vec3>::Assign;
  // Position assigned quietly; the attachment switches to the other's.
  void Assign(const DX_SmartPnt& other) {
    if (this == &other) return;
    Assign(other.Value());
    attachment_ = other.attachment_;
  }

  virtual void Accept(DX_PointVisitor& visitor) { visitor.VisitPoint(*this); }

  const math::Vec3& Position() const { return Value(); }
  ZQ_SafePtr<DX_PointAttachment>& Attachment() { return attachment_; }
  const ZQ_SafePtr<DX_PointAttachment>& Attachment() const { return attachment_; }

 private:
  ZQ_SafePtr<DX_PointAttachment> attachment_;
};

class DX_BSplinePnt : public DX_SmartPnt {
 public:
  static constexpr int32_t kRecordVersion = 1;

  DX_BSplinePnt() = default;
  // Position and attachment of the point; handles zero.
  explicit DX_BSplinePnt(const DX_SmartPnt& point) : DX_SmartPnt(point) {}
  DX_BSplinePnt(const DX_BSplinePnt&) = default;

  void Accept(DX_PointVisitor& visitor) override { visitor.VisitSplinePoint(*this); }

  // Offset to the control point that follows on the curve.
  MediaParamT<math::Vec3>& OutHandle() { return out_; }
  // Offset to the control point that precedes on the curve.
  MediaParamT<math::Vec3>& InHandle() { return in_; }
  const MediaParamT<math::Vec3>& OutHandle() const { return out_; }
  const MediaParamT<math::Vec3>& InHandle() const { return in_; }

  // version, position, out handle, in handle.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadRecord(ArchiveHolder& ar);

 private:
  MediaParamT<math::Vec3> out_{math::Vec3{}};
  MediaParamT<math::Vec3> in_{math::Vec3{}};
};

class DX_CamPathPnt : public DX_SmartPnt {
 public:
  static constexpr int32_t kRecordVersion = 1;

  DX_CamPathPnt() = default;
  explicit DX_CamPathPnt(const DX_SmartPnt& point) : DX_SmartPnt(point) {}
  DX_CamPathPnt(const DX_CamPathPnt&) = default;

  // Seconds to the next point.
  MediaParamT<float>& TravelTime() { return travel_time_; }
  // Percent.
  MediaParamT<unsigned>& Zoom() { return zoom_; }
  const MediaParamT<float>& TravelTime() const { return travel_time_; }
  const MediaParamT<unsigned>& Zoom() const { return zoom_; }

  // version, position, travel time, zoom (version 1 on).
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadRecord(ArchiveHolder& ar);

 private:
  MediaParamT<float> travel_time_{5.0f};
  MediaParamT<unsigned> zoom_{100u};
};

// Point records inside their owner's record. Lists are a count and that
// many records; readers append new points, keeping at most kMaxListPoints
// of one list (the rest are read and dropped).
inline constexpr uint32_t kMaxListPoints = 10000;
inline constexpr uint32_t kMaxIntParams = 65536;

void ReadSmartPoint(ArchiveHolder& ar, DX_SmartPnt& point);
void WriteSmartPoint(ArchiveHolder& ar, const DX_SmartPnt& point);
void ReadSmartPoints(ArchiveHolder& ar, std::vector<ZQ_SafePtr<DX_SmartPnt>>& points);
void WriteSmartPoints(ArchiveHolder& ar, const std::vector<ZQ_SafePtr<DX_SmartPnt>>& points);
void ReadBSplinePoints(ArchiveHolder& ar, std::vector<ZQ_SafePtr<DX_BSplinePnt>>& points);
void WriteBSplinePoints(ArchiveHolder& ar, const std::vector<ZQ_SafePtr<DX_BSplinePnt>>& points);
void ReadCamPathPoints(ArchiveHolder& ar, std::vector<ZQ_SafePtr<DX_CamPathPnt>>& points);
void WriteCamPathPoints(ArchiveHolder& ar, const std::vector<ZQ_SafePtr<DX_CamPathPnt>>& points);

// A vector of int parameters: a count and that many int32, stored without
// notification.
void ReadIntParams(ArchiveHolder& ar, std::vector<MediaParamT<int>>& params);
void WriteIntParams(ArchiveHolder& ar, const std::vector<MediaParamT<int>>& params);
