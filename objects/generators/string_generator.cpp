/*
 * Stores the two end points of a stretched generator ahead of the textured record, and replaces
 * unusable points while loading.
 */
#include "objects/generators/string_generator.h"

#include <cmath>

#include "document/archive_holder.h"

namespace {

// One bad coordinate discards the whole point: (5, NaN, 0) reads as (0, 0, 0), not (5, 0, 0). All
// three floats are read first, so the archive stays in step.
math::Vec3 ReadFinitePoint(ArchiveHolder& ar) {
  math::Vec3 p;
  p.x = ar.Read<float>();
  p.y = ar.Read<float>();
  p.z = ar.Read<float>();
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) ? p : math::Vec3{};
}

void WritePoint(ArchiveHolder& ar, const math::Vec3& p) {
  ar->WriteFloat(p.x);
  ar->WriteFloat(p.y);
  ar->WriteFloat(p.z);
}

}  // namespace

void ZQ_StringGenerator::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WritePoint(ar, start_point_.Value());
  WritePoint(ar, end_point_.Value());
  ZQ_TexParticleGenerator::SaveRecord(ar);
}

void ZQ_StringGenerator::LoadFields(ArchiveHolder& ar, uint32_t) {
  start_point_.Store(ReadFinitePoint(ar));
  end_point_.Store(ReadFinitePoint(ar));
  ZQ_TexParticleGenerator::LoadRecord(ar);
}
