/*
 * Turns levels and pans in hundredths of a decibel into linear gains, clamping them first.
 */
#include "platform/sound/levels.h"

#include <algorithm>
#include <cmath>

namespace sound {

int32_t ClampLevel(int32_t mB) { return std::clamp(mB, kSilence, int32_t{0}); }

int32_t ClampPan(int32_t pan) { return std::clamp(pan, kPanLeft, kPanRight); }

float GainFromMillibels(int32_t mB) {
  mB = ClampLevel(mB);
  // The formula would give 0.00001 here, not 0. Between the ends, -600 gives about 0.501.
  if (mB == kSilence) return 0.0f;
  if (mB == 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, double(mB) / 2000.0));
}

ChannelGains PanGains(int32_t pan) {
  pan = ClampPan(pan);
  ChannelGains g;
  if (pan > 0) g.left = GainFromMillibels(-pan);
  if (pan < 0) g.right = GainFromMillibels(pan);
  return g;
}

}  // namespace sound
