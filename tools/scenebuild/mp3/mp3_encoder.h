#pragma once
// MP3 encoding of 16-bit stereo PCM (constant bit rate, with the LAME tag
// that tells a decoder the exact length, so it plays gapless).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scenebuild {

// `stereo`: interleaved left, right. Empty and the reason on failure.
std::vector<uint8_t> EncodeMp3(std::span<const int16_t> stereo, uint32_t rate, uint32_t kbps,
                               std::string* why = nullptr);

}  // namespace scenebuild
