#pragma once
// A point of two 32-bit ints (a position offset in pixels). It has no undo
// history; its owners store it as a pair, x first.
#include <cstdint>

#include "scene/params/media_param.h"

class ArchiveHolder;

struct IntPoint {
  int32_t x = 0, y = 0;
  bool operator==(const IntPoint&) const = default;
};

using MediaPoint = MediaParamTB<IntPoint>;

// The pair x, y, stored without telling the point's controls.
void ReadMediaPoint(ArchiveHolder& ar, MediaPoint& point);
void WriteMediaPoint(ArchiveHolder& ar, const MediaPoint& point);
