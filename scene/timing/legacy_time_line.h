#pragma once
// Older records of several object kinds stored the lengths of a random time
// line among their own fields; reading one installs that line.
#include "scene/timing/smart_timing.h"

// The random line an older record describes, in hundredths of a second.
struct LegacyTimeLine {
  unsigned onLow = 0;
  unsigned onHigh = 0;
  unsigned offLow = 0;
  unsigned offHigh = 0;
  unsigned fadeIn = 0;
  unsigned fadeOut = 0;
  // Whether the object's kind becomes the random one; a record that keeps
  // its kind gets the line as the stored line of the kind it has.
  bool setsKind = true;
};

// Makes a "TPX_RandomTimeLine" by its class name, sets it from `legacy`
// (each value with change notification) and installs it in `timing`.
// Nothing changes when the class is not registered.
void AttachLegacyTimeLine(TPX_SmartTiming& timing, const LegacyTimeLine& legacy);
