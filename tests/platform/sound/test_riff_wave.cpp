// The RIFF/WAVE parser on files made here byte by byte: what it accepts
// (with the format and the data it finds), what it refuses, and the writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/riff_wave.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as RIFF stores numbers: 0xFFFE becomes FE FF. Bits above the sixteenth are
// dropped.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// The low half goes first, so 44100, which is 0x0000AC44, is written as 44 AC 00 00.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A chunk: id, size (the body's unless given), body, a pad byte when odd.
Bytes Chunk(const std::string& id, const Bytes& body, int64_t size = -1) {
  Bytes b(id.begin(), id.end());
  // A negative size asks for the true one. The parameter is 64 bits wide so that 0 and each 32-bit
  // value remain usable as a false size.
  Put32(b, size < 0 ? uint32_t(body.size()) : uint32_t(size));
  b.insert(b.end(), body.begin(), body.end());
  // The pad byte is not counted in the size field: a 3-byte body is stored with size 3 but takes 8
  // + 3 + 1 = 12 bytes.
  if (body.size() & 1) b.push_back(0);
  return b;
}

// "RIFF", its size (of what follows, unless given), the form, the chunks.
Bytes Riff(const std::vector<Bytes>& chunks, const std::string& form = "WAVE", int64_t size = -1) {
  Bytes inner(form.begin(), form.end());
  for (const Bytes& c : chunks) inner.insert(inner.end(), c.begin(), c.end());
  Bytes b{'R', 'I', 'F', 'F'};
  // The true size includes the four bytes of the form but not the eight of "RIFF" and the size
  // field itself.
  Put32(b, size < 0 ? uint32_t(inner.size()) : uint32_t(size));
  b.insert(b.end(), inner.begin(), inner.end());
  return b;
}

// The defaults agree with each other: align is 2 * 16 / 8 = 4 and avg is 44100 * 4 = 176400. A
// test that changes one field has to change the dependent ones too, unless the mismatch is what it
// tests.
struct Fmt {
  uint32_t tag = 1, channels = 2, rate = 44100, avg = 176400, align = 4, bits = 16;
};

// The 16 bytes every format starts with, then `extra` bytes.
Bytes FmtBody(const Fmt& f, const Bytes& extra = {}) {
  Bytes b;
  Put16(b, f.tag);
  Put16(b, f.channels);
  Put32(b, f.rate);
  Put32(b, f.avg);
  Put16(b, f.align);
  Put16(b, f.bits);
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

// cbSize 22, 16 valid bits, front left and right, then the sub-format.
Bytes Extensible(bool pcm) {
  Bytes b;
  // 22 counts what follows this field: 2 bytes of valid bits, 4 of channel mask and 16 of
  // sub-format. The extension is thus 24 bytes and the whole fmt body 40.
  Put16(b, 22);
  Put16(b, 16);
  Put32(b, 3);
  // Only the first byte depends on `pcm`; its values 1 and 3 are the ones the plain format tag
  // uses for PCM and float in these tests.
  const Bytes guid = {uint8_t(pcm ? 0x01 : 0x03), 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                      0x80,                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  b.insert(b.end(), guid.begin(), guid.end());
  return b;
}

// The values step by 7 and wrap at 256, so they do not repeat within 256 bytes and data read from
// a slightly wrong offset does not compare equal.
Bytes Samples(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 1);
  return b;
}

TEST(RiffWave, Accepted) {
  Fmt mono8;
  mono8.channels = 1;
  mono8.rate = 8000;
  mono8.avg = 8000;
  mono8.align = 1;
  mono8.bits = 8;
  Fmt ext;
  ext.tag = 0xFFFE;
  const Bytes pcm = Samples(400);
  // A data chunk claiming more than there is: 402 bytes there, 400 whole blocks.
  Bytes cut = Riff({Chunk("fmt ", FmtBody(Fmt{})), Chunk("data", Samples(402), 1000)}, "WAVE", 5000);
  // dataAt counts from the start of the file. The usual 44 is 12 for the RIFF header, 8 + 16 for
  // fmt and 8 for the data header. An 18-byte fmt makes it 46, the padded LIST chunk adds 12 for
  // 56, the 40-byte extensible fmt gives 68, and data placed first starts at 12 + 8 = 20.
  struct Case {
    const char* what;
    Bytes file;
    sound::PcmFormat format;
    size_t dataAt, dataSize;
  } cases[] = {
      {"16-bit stereo", Riff({Chunk("fmt ", FmtBody(Fmt{})), Chunk("data", pcm)}), {2, 16, 44100}, 44, 400},
      {"8-bit mono, odd data", Riff({Chunk("fmt ", FmtBody(mono8)), Chunk("data", Samples(101))}), {1, 8, 8000}, 44,
       101},
      {"18-byte fmt with cbSize 0", Riff({Chunk("fmt ", FmtBody(Fmt{}, {0, 0})), Chunk("data", pcm)}),
       {2, 16, 44100}, 46, 400},
      {"an odd chunk padded before data",
       Riff({Chunk("fmt ", FmtBody(Fmt{})), Chunk("LIST", {1, 2, 3}), Chunk("data", pcm)}), {2, 16, 44100}, 56,
       400},
      {"data before fmt", Riff({Chunk("data", pcm), Chunk("fmt ", FmtBody(Fmt{}))}), {2, 16, 44100}, 20, 400},
      {"extensible PCM", Riff({Chunk("fmt ", FmtBody(ext, Extensible(true))), Chunk("data", pcm)}), {2, 16, 44100},
       68, 400},
      {"data larger than the blob", cut, {2, 16, 44100}, 44, 400},
      {"the first of two data chunks",
       Riff({Chunk("fmt ", FmtBody(Fmt{})), Chunk("data", Samples(8)), Chunk("data", pcm)}), {2, 16, 44100}, 44, 8},
  };
  for (const Case& c : cases) {
    std::string why;
    const std::optional<sound::RiffWave> w = sound::ParseRiffWave(c.file, &why);
    ASSERT_TRUE(w) << c.what << ": " << why;
    EXPECT_EQ(w->format.channels, c.format.channels) << c.what;
    EXPECT_EQ(w->format.bitsPerSample, c.format.bitsPerSample) << c.what;
    EXPECT_EQ(w->format.sampleRate, c.format.sampleRate) << c.what;
    EXPECT_EQ(w->blockAlign, c.format.channels * c.format.bitsPerSample / 8) << c.what;
    // Compares addresses, not contents: the result is a view into the caller's bytes, so the file
    // has to outlive it.
    EXPECT_EQ(w->data.data(), c.file.data() + c.dataAt) << c.what;
    EXPECT_EQ(w->data.size(), c.dataSize) << c.what;
  }
}

TEST(RiffWave, Refused) {
  // Builds an otherwise good file around one altered format, so the refusal comes from the format
  // and not from the chunks.
  auto with = [](auto change) {
    Fmt f;
    change(f);
    return Riff({Chunk("fmt ", FmtBody(f)), Chunk("data", Samples(400))});
  };
  Fmt ext;
  ext.tag = 0xFFFE;
  const Bytes good = Riff({Chunk("fmt ", FmtBody(Fmt{})), Chunk("data", Samples(400))});
  const Bytes fmt = FmtBody(Fmt{});
  // Where channels or bits change, align follows them, so a mismatched block align is not the
  // reason in those cases. The RIFF size of 28 covers the form (4) and the fmt chunk (24), which
  // leaves the data chunk outside.
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"RIFF not WAVE", Riff({Chunk("fmt ", FmtBody(Fmt{})), Chunk("data", Samples(400))}, "AVI ")},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"no fmt", Riff({Chunk("data", Samples(400))})},
      {"no data", Riff({Chunk("fmt ", FmtBody(Fmt{}))})},
      {"no whole block", Riff({Chunk("fmt ", FmtBody(Fmt{})), Chunk("data", Samples(3))})},
      {"zero byte rate", with([](Fmt& f) { f.avg = 0; })},
      {"24 bits", with([](Fmt& f) { f.bits = 24; f.align = 6; })},
      {"0 channels", with([](Fmt& f) { f.channels = 0; f.align = 0; })},
      {"3 channels", with([](Fmt& f) { f.channels = 3; f.align = 6; })},
      {"wrong block align", with([](Fmt& f) { f.align = 2; })},
      {"rate below 1000", with([](Fmt& f) { f.rate = 999; })},
      {"rate above 384000", with([](Fmt& f) { f.rate = 384001; })},
      {"float samples", with([](Fmt& f) { f.tag = 3; })},
      {"extensible float", Riff({Chunk("fmt ", FmtBody(ext, Extensible(false))), Chunk("data", Samples(400))})},
      {"extensible without its sub-format", Riff({Chunk("fmt ", FmtBody(ext, {0, 0})), Chunk("data", Samples(400))})},
      {"a 14-byte fmt", Riff({Chunk("fmt ", Bytes(fmt.begin(), fmt.begin() + 14)),
                              Chunk("data", Samples(400))})},
      {"a fmt chunk claiming more than there is", Riff({Chunk("fmt ", FmtBody(Fmt{}), 60)})},
      {"chunks past the RIFF size", Riff({Chunk("fmt ", FmtBody(Fmt{})), Chunk("data", Samples(400))}, "WAVE", 28)},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(sound::ParseRiffWave(c.file, &why)) << c.what;
    // A refusal has to give its reason for each input here, the empty one included.
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // Cut anywhere before its first sample, a good file is refused.
  for (size_t n = 0; n <= 44; ++n)
    EXPECT_FALSE(sound::ParseRiffWave(std::span<const uint8_t>(good.data(), n))) << n << " bytes";
  // 48 bytes are the headers plus one 4-byte block. That is enough, although both size fields
  // still claim the full 400 bytes of data.
  EXPECT_TRUE(sound::ParseRiffWave(std::span<const uint8_t>(good.data(), 48)));
}

TEST(RiffWave, WhatTheWriterWritesReadsBack) {
  const Bytes pcm = Samples(301);
  for (const sound::PcmFormat f : {sound::PcmFormat{2, 16, 44100}, sound::PcmFormat{1, 8, 22050}}) {
    // Kept in a variable because the parsed data points into it; passing the writer's result
    // straight to the parser would leave the view dangling.
    const Bytes file = sound::MakeRiffWave(f, pcm);
    const std::optional<sound::RiffWave> w = sound::ParseRiffWave(file);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->format.channels, f.channels);
    EXPECT_EQ(w->format.sampleRate, f.sampleRate);
    EXPECT_EQ(w->avgBytesPerSecond, f.sampleRate * f.channels * f.bitsPerSample / 8);
    // The writer drops a partial block: 16-bit stereo keeps 301 - 301 % 4 = 300 bytes, while 8-bit
    // mono keeps all 301 and needs the pad byte that makes the file length even.
    const size_t whole = 301 - 301 % (f.channels * f.bitsPerSample / 8);
    EXPECT_EQ(Bytes(w->data.begin(), w->data.end()), Bytes(pcm.begin(), pcm.begin() + long(whole)));
    EXPECT_EQ(file.size() % 2, 0u);
  }
}

}  // namespace
