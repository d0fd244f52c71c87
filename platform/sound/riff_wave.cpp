/*
 * Reads and writes PCM WAVE files held in memory. ParseRiffWave walks the chunks once, noting the
 * first "fmt " and "data", and checks the format's fields only afterwards, so the two may come in
 * either order. The data it returns is a view into the caller's bytes, which must outlive it.
 * MakeRiffWave fills a buffer sized beforehand through Writer's moving cursor.
 */
#include "platform/sound/riff_wave.h"

#include <algorithm>
#include <cstring>

namespace sound {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM, as it is stored.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened first: shifted by 24 as an int, one of 0x80 or more would not fit.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// The array type takes ids of four letters and a terminator, which is not compared.
bool Is(const uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

std::optional<RiffWave> Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return std::nullopt;
}

// Writes at a cursor into a buffer sized beforehand.
struct Writer {
  uint8_t* at;
  void U16(uint32_t v) {
    *at++ = uint8_t(v);
    *at++ = uint8_t(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Id(const char (&id)[5]) { at = std::copy(id, id + 4, at); }
};

}  // namespace

std::optional<RiffWave> ParseRiffWave(std::span<const uint8_t> bytes, std::string* why) {
  const uint8_t* b = bytes.data();
  const uint64_t size = bytes.size();
  if (size < 12 || !Is(b, "RIFF") || !Is(b + 8, "WAVE")) return Fail(why, "not a RIFF/WAVE file");
  // Chunks are looked for inside the RIFF chunk, which may claim more than
  // there is.
  const uint64_t end = std::min<uint64_t>(size, 8 + uint64_t(U32(b + 4)));

  const uint8_t* fmt = nullptr;
  uint32_t fmtSize = 0;
  uint64_t dataAt = 0, dataSize = 0;
  bool haveData = false;
  // Positions are 64-bit, so even a chunk size of 0xFFFFFFFF cannot wrap them; a step beyond end
  // just finishes the walk.
  for (uint64_t at = 12; at + 8 <= end && (!fmt || !haveData);) {
    const uint32_t chunk = U32(b + at + 4);
    const uint64_t body = at + 8;
    if (Is(b + at, "fmt ") && !fmt) {
      if (chunk < 16) return Fail(why, "its \"fmt \" chunk has " + std::to_string(chunk) + " bytes");
      if (body + chunk > end) return Fail(why, "its \"fmt \" chunk is cut off");
      fmt = b + body;
      fmtSize = chunk;
    } else if (Is(b + at, "data") && !haveData) {
      haveData = true;
      dataAt = body;
      // A size claiming 1000 bytes with 600 left gives 600. The loop condition keeps body within
      // end, so the difference is not negative.
      dataSize = std::min<uint64_t>(chunk, end - body);
    }
    // Odd bodies have a pad byte their size leaves out: a 5-byte chunk at 12 has its body at 20
    // and the next chunk at 26.
    at = body + chunk + (chunk & 1u);
  }
  if (!fmt) return Fail(why, "no \"fmt \" chunk");

  const uint16_t tag = U16(fmt);
  const uint32_t channels = U16(fmt + 2);
  const uint32_t rate = U32(fmt + 4);
  const uint32_t avg = U32(fmt + 8);
  const uint32_t align = U16(fmt + 12);
  const uint32_t bits = U16(fmt + 14);
  // A 16-byte chunk has no cbSize: it counts as 0.
  const uint32_t extra = fmtSize >= 18 ? U16(fmt + 16) : 0;
  if (tag == kTagExtensible) {
    // cbSize is only the file's claim, so the chunk's real size is tested too: the sub-format read
    // ends at byte 24 + 16 = 40.
    if (extra < 22 || fmtSize < 40 || std::memcmp(fmt + 24, kPcmSubFormat, 16) != 0)
      return Fail(why, "an extensible format that is not PCM");
  } else if (tag != kTagPcm) {
    return Fail(why, "format tag " + std::to_string(tag) + " is not PCM");
  }
  if (channels != 1 && channels != 2) return Fail(why, std::to_string(channels) + " channels");
  if (bits != 8 && bits != 16) return Fail(why, std::to_string(bits) + " bits a sample");
  if (align != channels * bits / 8) return Fail(why, "block align " + std::to_string(align));
  if (rate < kMinWaveRate || rate > kMaxWaveRate) return Fail(why, "sample rate " + std::to_string(rate));
  if (avg == 0) return Fail(why, "a byte rate of 0");
  if (!haveData) return Fail(why, "no \"data\" chunk");
  // The checks above leave align at 1, 2 or 4, so this cannot divide by 0. With 4-byte blocks,
  // 1003 bytes become 1000.
  dataSize -= dataSize % align;
  if (dataSize == 0) return Fail(why, "no samples");

  RiffWave w;
  w.format = PcmFormat{channels, bits, rate};
  w.blockAlign = align;
  w.avgBytesPerSecond = avg;
  w.data = bytes.subspan(size_t(dataAt), size_t(dataSize));
  return w;
}

std::vector<uint8_t> MakeRiffWave(const PcmFormat& format, std::span<const uint8_t> pcm) {
  const uint32_t align = format.channels * format.bitsPerSample / 8;
  const uint32_t n = uint32_t(pcm.size());
  // Writer checks no bounds, so this must cover the 44 header bytes, the samples and the pad byte,
  // which is already 0.
  std::vector<uint8_t> out(44 + size_t(n) + (n & 1u), 0);
  Writer w{out.data()};
  w.Id("RIFF");
  // Counts what follows this field: 4 bytes of form, 24 of "fmt " and 8 of "data" header, then the
  // padded samples. Five bytes of pcm give 42, while the "data" size below stays 5.
  w.U32(36 + n + (n & 1u));
  w.Id("WAVE");
  w.Id("fmt ");
  w.U32(16);
  w.U16(kTagPcm);
  w.U16(format.channels);
  w.U32(format.sampleRate);
  w.U32(format.sampleRate * align);
  w.U16(align);
  w.U16(format.bitsPerSample);
  w.Id("data");
  w.U32(n);
  std::copy(pcm.begin(), pcm.end(), w.at);
  return out;
}

}  // namespace sound
