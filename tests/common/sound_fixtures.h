#pragma once
// Sound fixtures of the tests: test tones, MP3 files made with the scene
// build tool's encoder, and measures of rendered float stereo (levels, and
// the frequency of a stretch from its zero crossings).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/scenebuild/mp3/mp3_encoder.h"

namespace soundtest {

inline constexpr uint32_t kRate = 44100;
// A quarter of full scale: far below the point where OpenAL Soft's output
// limiter would act.
inline constexpr double kToneLevel = 0.25;
// Levels are measured after the first 100 ms (gain changes glide in).
inline constexpr size_t kSettleFrames = kRate / 10;

// Interleaved 16-bit stereo sines (0 Hz: silence in that channel).
inline std::vector<int16_t> Tone(double leftHz, double rightHz, double seconds, double level = kToneLevel) {
  const size_t frames = size_t(seconds * kRate);
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    s[2 * i] = int16_t(std::lround(level * 32767 * std::sin(2 * M_PI * leftHz * t)));
    s[2 * i + 1] = int16_t(std::lround(level * 32767 * std::sin(2 * M_PI * rightHz * t)));
  }
  return s;
}

inline std::vector<uint8_t> Bytes(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    b[2 * i] = uint8_t(uint16_t(s[i]) & 0xFF);
    b[2 * i + 1] = uint8_t(uint16_t(s[i]) >> 8);
  }
  return b;
}

inline std::vector<uint8_t> Mp3(const std::vector<int16_t>& stereo, uint32_t rate = kRate) {
  std::string why;
  std::vector<uint8_t> mp3 = scenebuild::EncodeMp3(stereo, rate, 128, &why);
  EXPECT_FALSE(mp3.empty()) << why;
  return mp3;
}

inline std::filesystem::path WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

struct Levels {
  double left = 0, right = 0;
};

// RMS of each channel over frames [from, to) of interleaved stereo.
inline Levels Rms(const std::vector<float>& s, size_t from, size_t to) {
  Levels l;
  to = std::min(to, s.size() / 2);
  if (to <= from) return l;
  for (size_t i = from; i < to; ++i) {
    l.left += double(s[2 * i]) * s[2 * i];
    l.right += double(s[2 * i + 1]) * s[2 * i + 1];
  }
  l.left = std::sqrt(l.left / double(to - from));
  l.right = std::sqrt(l.right / double(to - from));
  return l;
}

inline bool AllZero(const std::vector<float>& s) {
  for (float v : s)
    if (v != 0.0f) return false;
  return true;
}

// The frequency of the left channel over frames [from, to), from its
// upward zero crossings; 0 for silence.
inline double Frequency(const std::vector<float>& s, size_t from, size_t to) {
  size_t first = 0, last = 0, count = 0;
  for (size_t i = from + 1; i < to && i < s.size() / 2; ++i) {
    if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  if (count < 2) return 0;
  return double(count - 1) * kRate / double(last - first);
}

}  // namespace soundtest
