// dp_riff_wave_seeds DIR: the seed corpus of the RIFF/WAVE parser's fuzz
// target, small files of each layout it reads.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sound/riff_wave.h"

namespace {

// Appends the low `bytes` bytes of v, lowest first, as RIFF stores its numbers: Put(b, 0xFFFE, 2)
// adds FE FF. `bytes` may be at most 4, the width of v.
void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The bytes follow from the index alone, so each run writes the same corpus. They wrap at 256:
// index 7 gives 270, stored as 14.
std::vector<uint8_t> Samples(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37 + 11);
  return b;
}

// Extensible PCM, 16-bit stereo, with an odd "LIST" chunk before the data.
std::vector<uint8_t> Extensible() {
  std::vector<uint8_t> b;
  const std::string riff = "RIFF", wave = "WAVE", fmt = "fmt ", list = "LIST", data = "data";
  b.insert(b.end(), riff.begin(), riff.end());
  // The RIFF size counts what follows this field: "WAVE" 4, the fmt chunk 8 + 40, LIST 8 + 3 + 1
  // pad, the data header 8 and 64 samples, 136 in all. Change it with any chunk below.
  Put(b, 4 + 48 + 12 + 8 + 64, 4);
  b.insert(b.end(), wave.begin(), wave.end());
  b.insert(b.end(), fmt.begin(), fmt.end());
  Put(b, 40, 4);
  Put(b, 0xFFFE, 2);
  Put(b, 2, 2);
  Put(b, 48000, 4);
  // Bytes a second: 48000 frames of 4 bytes, 2 channels of 2 bytes each.
  Put(b, 192000, 4);
  Put(b, 4, 2);
  Put(b, 16, 2);
  // The extension's length: the 2, 4 and 16 bytes that follow. With the 18 bytes up to here they
  // make the chunk's 40.
  Put(b, 22, 2);
  Put(b, 16, 2);
  Put(b, 3, 4);
  for (uint8_t g : {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
    b.push_back(g);
  b.insert(b.end(), list.begin(), list.end());
  // The size leaves out the pad byte: 3 is stored, 4 bytes follow, and the data chunk starts at an
  // even offset.
  Put(b, 3, 4);
  b.insert(b.end(), {'a', 'b', 'c', 0});
  b.insert(b.end(), data.begin(), data.end());
  Put(b, 64, 4);
  const std::vector<uint8_t> s = Samples(64);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dp_riff_wave_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  // The error is not looked at here: without the folder the first file does not open, and the loop
  // below ends with 1.
  std::filesystem::create_directories(dir, ec);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
      {"stereo16.wav", sound::MakeRiffWave({2, 16, 44100}, Samples(256))},
      {"mono8_odd.wav", sound::MakeRiffWave({1, 8, 8000}, Samples(77))},
      {"extensible.wav", Extensible()},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "dp_riff_wave_seeds: cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
