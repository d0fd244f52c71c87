#pragma once
// RIFF/WAVE files held in memory: the parser the WAV sound objects read
// their resources with, bounded throughout (a scene's resources are outside
// input), and a writer for tools and tests.
//
// What is accepted: "RIFF" of form "WAVE"; chunks of an 8-byte header and a
// body padded to even length; the first "fmt " chunk (at least 16 bytes,
// its cbSize only read when it has 18 or more) of PCM (tag 1, or 0xFFFE
// with the PCM sub-format), 1 or 2 channels of 8 or 16 bits, block align
// channels x bits / 8, 1,000 to 384,000 frames a second and a byte rate
// that is not 0; the first "data" chunk, clamped to the bytes there and
// rounded down to whole blocks. A RIFF size beyond the bytes is tolerated.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/buffer.h"

namespace sound {

struct RiffWave {
  PcmFormat format;
  uint32_t blockAlign = 0;
  uint32_t avgBytesPerSecond = 0;
  // Whole blocks, inside the parsed bytes.
  std::span<const uint8_t> data;
};

inline constexpr uint32_t kMinWaveRate = 1000;
inline constexpr uint32_t kMaxWaveRate = 384000;

// None and the reason when the bytes are not such a file.
std::optional<RiffWave> ParseRiffWave(std::span<const uint8_t> bytes, std::string* why = nullptr);

// A file of a 16-byte "fmt " chunk and a "data" chunk holding `pcm`.
std::vector<uint8_t> MakeRiffWave(const PcmFormat& format, std::span<const uint8_t> pcm);

}  // namespace sound
