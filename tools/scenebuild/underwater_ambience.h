#pragma once
// The default scene's music, made by program: about 8 s of soft underwater
// ambience (low-passed noise with a slow swell), faded in and out over half
// a second at each end so that it repeats without a seam.
#include <cstdint>
#include <vector>

namespace scenebuild {

inline constexpr uint32_t kAmbienceRate = 44100;
inline constexpr uint32_t kAmbienceFrames = 8 * kAmbienceRate;
inline constexpr uint32_t kAmbienceKbps = 96;

// Interleaved 16-bit stereo; the same samples every time (a fixed seed of
// the scene's random generator).
std::vector<int16_t> MakeUnderwaterAmbience();

}  // namespace scenebuild
