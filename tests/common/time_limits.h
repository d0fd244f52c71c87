#pragma once
// Limits of tests that wait for another process. They are a safety net far
// above the normal time, never a measure of speed: the sanitizers make a
// program several times slower, and DRIFTPANE_TEST_TIME_SCALE (a factor)
// stretches them further on a slow or busy machine.
#include <chrono>
#include <cstdlib>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerTimeScale = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr int kSanitizerTimeScale = 10;
#else
inline constexpr int kSanitizerTimeScale = 1;
#endif
#else
inline constexpr int kSanitizerTimeScale = 1;
#endif

inline double TimeScale() {
  double scale = kSanitizerTimeScale;
  if (const char* s = std::getenv("DRIFTPANE_TEST_TIME_SCALE"); s && *s) {
    const double f = std::strtod(s, nullptr);
    if (f >= 1 && f <= 1000) scale *= f;
  }
  return scale;
}

// `normal` as this build and machine need it.
inline std::chrono::milliseconds TimeLimit(std::chrono::milliseconds normal) {
  return std::chrono::milliseconds(static_cast<long long>(double(normal.count()) * TimeScale()));
}

}  // namespace testsupport
