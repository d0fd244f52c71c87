#pragma once
// Levels in hundredths of a decibel (mB), as the scene's volumes are given:
// 0 is full level, -10000 silence. Pan and balance run from -10000 (only the
// left channel sounds) to 10000 (only the right).
#include <cstdint>

namespace sound {

inline constexpr int32_t kSilence = -10000;
inline constexpr int32_t kPanLeft = -10000;
inline constexpr int32_t kPanRight = 10000;

// Clamped to kSilence..0 (a positive level is full level).
int32_t ClampLevel(int32_t mB);
// Clamped to kPanLeft..kPanRight.
int32_t ClampPan(int32_t pan);
// 10^(mB/2000); exactly 0 at kSilence and below, 1 at 0 and above.
float GainFromMillibels(int32_t mB);

struct ChannelGains {
  float left = 1;
  float right = 1;
};
// A positive pan attenuates the left channel by that many mB, a negative one
// the right channel; the other channel stays at full level.
ChannelGains PanGains(int32_t pan);

}  // namespace sound
