/*
 * Stores a point as an unsigned pair; the casts keep the bits, so a negative offset survives the
 * round trip.
 */
#include "scene/params/point_param.h"

#include "document/archive_holder.h"

void ReadMediaPoint(ArchiveHolder& ar, MediaPoint& point) {
  DocPair pair;
  ar->ReadPair(pair);
  point.Store({static_cast<int32_t>(pair.first), static_cast<int32_t>(pair.second)});
}

void WriteMediaPoint(ArchiveHolder& ar, const MediaPoint& point) {
  ar->WritePair({static_cast<uint32_t>(point.Value().x), static_cast<uint32_t>(point.Value().y)});
}
