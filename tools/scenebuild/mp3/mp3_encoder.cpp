/*
 * Turns interleaved stereo PCM into a complete MP3 in memory through LAME: one encoder is set up,
 * fed block by block and flushed, then asked for the tag frame that overwrites the start of the
 * output.
 */
#include "tools/scenebuild/mp3/mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <memory>

namespace scenebuild {

namespace {

void Quiet(const char*, va_list) {}

struct LameDeleter {
  void operator()(lame_global_flags* g) const { lame_close(g); }
};

// Frames handed to the encoder at a time.
constexpr size_t kBlockFrames = 8192;

}  // namespace

std::vector<uint8_t> EncodeMp3(std::span<const int16_t> stereo, uint32_t rate, uint32_t kbps, std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return std::vector<uint8_t>{};
  };
  std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
  if (!lame) return fail("no encoder");
  lame_global_flags* g = lame.get();
  lame_set_errorf(g, Quiet);
  lame_set_debugf(g, Quiet);
  lame_set_msgf(g, Quiet);
  lame_set_num_channels(g, 2);
  lame_set_in_samplerate(g, int(rate));
  // Left unset, LAME may choose a lower output rate to suit the bit rate and resample.
  lame_set_out_samplerate(g, int(rate));
  lame_set_VBR(g, vbr_off);
  lame_set_brate(g, int(kbps));
  lame_set_mode(g, JOINT_STEREO);
  lame_set_quality(g, 2);
  lame_set_bWriteVbrTag(g, 1);
  // Keeps LAME from putting an ID3v2 tag ahead of the first frame, because the tag frame is later
  // copied to offset 0.
  lame_set_write_id3tag_automatic(g, 0);
  if (lame_init_params(g) < 0) return fail("the encoder refuses this rate or bit rate");

  std::vector<uint8_t> out;
  // LAME's worst case for n frames is 1.25 n + 7200 bytes, here 10240 + 7200 = 17440.
  std::vector<unsigned char> buf(kBlockFrames * 5 / 4 + 7200);
  std::vector<short> block(kBlockFrames * 2);
  const size_t frames = stereo.size() / 2;
  for (size_t at = 0; at < frames; at += kBlockFrames) {
    const size_t n = std::min(kBlockFrames, frames - at);
    std::copy_n(stereo.begin() + ptrdiff_t(at * 2), n * 2, block.begin());
    const int made = lame_encode_buffer_interleaved(g, block.data(), int(n), buf.data(), int(buf.size()));
    if (made < 0) return fail("the encoder failed");
    out.insert(out.end(), buf.begin(), buf.begin() + made);
  }
  const int made = lame_encode_flush(g, buf.data(), int(buf.size()));
  if (made < 0) return fail("the encoder failed at the end");
  out.insert(out.end(), buf.begin(), buf.begin() + made);
  // The first frame was kept free for the tag with the exact length.
  const size_t tag = lame_get_lametag_frame(g, buf.data(), buf.size());
  // When the buffer is too small LAME returns the size it needs and writes nothing, so a larger
  // value is a failure too.
  if (tag == 0 || tag > buf.size() || tag > out.size()) return fail("no LAME tag");
  std::copy_n(buf.begin(), tag, out.begin());
  return out;
}

}  // namespace scenebuild
