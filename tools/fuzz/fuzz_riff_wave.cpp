// Fuzzes the RIFF/WAVE parser that the WAV sound objects read their
// resources with. A file it accepts must describe playable PCM whose data
// lies inside the input in whole blocks; one it refuses must say why.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sound/riff_wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const std::optional<sound::RiffWave> w = sound::ParseRiffWave(std::span<const uint8_t>(data, size), &why);
  if (!w) {
    if (why.empty()) std::abort();
    return 0;
  }
  const sound::PcmFormat& f = w->format;
  if ((f.channels != 1 && f.channels != 2) || (f.bitsPerSample != 8 && f.bitsPerSample != 16) ||
      f.sampleRate < sound::kMinWaveRate || f.sampleRate > sound::kMaxWaveRate || w->avgBytesPerSecond == 0 ||
      w->blockAlign != f.channels * f.bitsPerSample / 8)
    std::abort();
  if (w->data.empty() || w->data.size() % w->blockAlign != 0 || w->data.data() < data ||
      w->data.data() + w->data.size() > data + size)
    std::abort();
  return 0;
}
