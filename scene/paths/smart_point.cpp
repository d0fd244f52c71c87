/*
 * Reads and writes the point records of paths and lists of int parameters. A list is a count
 * followed by its records; the three point readers share ReadPointList, which creates each point
 * and lets a callback fill it. Spline and camera records start with a version, plain points are
 * just three floats. Field order in each reader must match its writer, since nothing in a record
 * marks its fields.
 */
#include "scene/paths/smart_point.h"

#include <cmath>

#include "document/archive_holder.h"

namespace {

// Coordinates that are not finite numbers read as 0, so no curve, vertex or
// cursor built from them is ever NaN.
float ReadCoordinate(ArchiveHolder& ar) {
  float f = 0;
  ar->ReadFloat(f);
  return std::isfinite(f) ? f : 0.0f;
}

math::Vec3 ReadVec3(ArchiveHolder& ar) {
  math::Vec3 v;
  v.x = ReadCoordinate(ar);
  v.y = ReadCoordinate(ar);
  v.z = ReadCoordinate(ar);
  return v;
}

void WriteVec3(ArchiveHolder& ar, const math::Vec3& v) {
  ar->WriteFloat(v.x);
  ar->WriteFloat(v.y);
  ar->WriteFloat(v.z);
}

constexpr uint32_t kSmartPointBytes = 12;
// Version, then position and two handles of three floats each: 40 bytes.
constexpr uint32_t kSplinePointBytes = 4 + 9 * 4;
// Version, position and travel time make 20 bytes. The minimum must fit the shortest record, so
// the 4 bytes of zoom are not counted.
constexpr uint32_t kCamPointBytes = 4 + 4 * 4;  // a version-0 record has no zoom

template <class T, class ReadOne>
void ReadPointList(ArchiveHolder& ar, uint32_t minBytes, std::vector<ZQ_SafePtr<T>>& points,
                   ReadOne readOne) {
  const uint32_t count = ar.ReadCount(minBytes);
  const uint32_t kept = count < kMaxListPoints ? count : kMaxListPoints;
  // Reserving by kept rather than by the stored count bounds the memory that a large count can
  // claim.
  points.reserve(points.size() + kept);
  for (uint32_t i = 0; i < count; ++i) {
    auto point = MakeSafe<T>();
    // Records past the cap are still parsed so that the archive ends up behind the list: of 12000
    // records, 10000 are kept and 2000 read and dropped.
    readOne(*point);
    if (i < kept) points.push_back(std::move(point));
  }
}

}  // namespace

void DX_BSplinePnt::SaveRecord(ArchiveHolder& ar) const {
  ar->WriteInt(kRecordVersion);
  WriteVec3(ar, Value());
  WriteVec3(ar, out_.Value());
  WriteVec3(ar, in_.Value());
}

void DX_BSplinePnt::LoadRecord(ArchiveHolder& ar) {
  int32_t version = 0;
  // The value is not used, but it must be read to reach the position.
  ar->ReadInt(version);  // one layout only
  Assign(ReadVec3(ar));
  out_.Store(ReadVec3(ar));
  in_.Store(ReadVec3(ar));
}

void DX_CamPathPnt::SaveRecord(ArchiveHolder& ar) const {
  ar->WriteInt(kRecordVersion);
  WriteVec3(ar, Value());
  ar->WriteFloat(travel_time_.Value());
  ar->WriteUInt(zoom_.Value());
}

void DX_CamPathPnt::LoadRecord(ArchiveHolder& ar) {
  int32_t version = 0;
  ar->ReadInt(version);
  Assign(ReadVec3(ar));
  travel_time_.Store(ReadCoordinate(ar));
  // A version-0 record ends after the travel time; reading a zoom would eat into the next record.
  // The point keeps the zoom it had, 100 if newly made.
  if (version > 0) {
    uint32_t zoom = 0;
    ar->ReadUInt(zoom);
    zoom_.Store(zoom);
  }
}

void ReadSmartPoint(ArchiveHolder& ar, DX_SmartPnt& point) { point.Assign(ReadVec3(ar)); }

void WriteSmartPoint(ArchiveHolder& ar, const DX_SmartPnt& point) { WriteVec3(ar, point.Value()); }

void ReadSmartPoints(ArchiveHolder& ar, std::vector<ZQ_SafePtr<DX_SmartPnt>>& points) {
  ReadPointList(ar, kSmartPointBytes, points, [&](DX_SmartPnt& p) { ReadSmartPoint(ar, p); });
}

void WriteSmartPoints(ArchiveHolder& ar, const std::vector<ZQ_SafePtr<DX_SmartPnt>>& points) {
  // The full size is written without applying the readers' cap, so a list longer than
  // kMaxListPoints comes back shortened.
  ar->WriteULong(static_cast<uint32_t>(points.size()));
  for (const auto& p : points) WriteSmartPoint(ar, *p);
}

void ReadBSplinePoints(ArchiveHolder& ar, std::vector<ZQ_SafePtr<DX_BSplinePnt>>& points) {
  ReadPointList(ar, kSplinePointBytes, points, [&](DX_BSplinePnt& p) { p.LoadRecord(ar); });
}

void WriteBSplinePoints(ArchiveHolder& ar, const std::vector<ZQ_SafePtr<DX_BSplinePnt>>& points) {
  // Entries are dereferenced unchecked below, so the list must hold no null pointers.
  ar->WriteULong(static_cast<uint32_t>(points.size()));
  for (const auto& p : points) p->SaveRecord(ar);
}

void ReadCamPathPoints(ArchiveHolder& ar, std::vector<ZQ_SafePtr<DX_CamPathPnt>>& points) {
  ReadPointList(ar, kCamPointBytes, points, [&](DX_CamPathPnt& p) { p.LoadRecord(ar); });
}

void WriteCamPathPoints(ArchiveHolder& ar, const std::vector<ZQ_SafePtr<DX_CamPathPnt>>& points) {
  ar->WriteULong(static_cast<uint32_t>(points.size()));
  for (const auto& p : points) p->SaveRecord(ar);
}

void ReadIntParams(ArchiveHolder& ar, std::vector<MediaParamT<int>>& params) {
  const uint32_t count = ar.ReadCount(4);
  const uint32_t kept = count < kMaxIntParams ? count : kMaxIntParams;
  params.reserve(params.size() + kept);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t v = 0;
    ar->ReadInt(v);
    // The skip comes after the read, so surplus values are still consumed.
    if (i >= kept) continue;
    MediaParamT<int> p(0);
    p.Store(v);
    params.push_back(p);
  }
}

void WriteIntParams(ArchiveHolder& ar, const std::vector<MediaParamT<int>>& params) {
  ar->WriteULong(static_cast<uint32_t>(params.size()));
  for (const auto& p : params) ar->WriteInt(p.Value());
}
