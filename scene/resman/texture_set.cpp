/*
 * Steps animation frames by time, builds the textures of a particle animation from stored records
 * and orders GUIDs by bytes. TextureSet and ParticleTextureFrames share the cursor templates
 * below, which work on the fields both have: textures, durations, switchTime and frameIndex.
 * BuildTextureFrames fills the lists that the cursor later walks, keeping one slot per record even
 * where no texture could be made.
 */
#include "scene/resman/texture_set.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "document/load_stop.h"
#include "platform/gfx/device.h"
#include "platform/gfx/texture_loader.h"
#include "scene/render/current_device.h"

namespace {

// The cursor's step: wraps by min(textures, durations); nothing to step
// without either.
template <class Frames>
bool DurationPassed(Frames& f, double time, size_t& count) {
  // A clock that went back restarts the wait from now. With switchTime 100, a duration of 2 and
  // time 5, the next step comes after 7 instead of after 102.
  if (time < f.switchTime) f.switchTime = time;
  count = std::min(f.textures.size(), f.durations.size());
  if (count == 0) return false;
  // The lists may have become shorter since the last step, so a cursor past the end starts over
  // before it is used as an index.
  if (f.frameIndex >= count) f.frameIndex = 0;
  // The duration must be exceeded, not just reached: from 10 with 0.5 seconds, 10.5 still stays.
  // Written as a negation, a NaN duration never steps.
  if (!(time - f.switchTime > f.durations[f.frameIndex])) return false;
  // Counts from now, not from when the frame was due, so a late call moves one frame and does not
  // catch up.
  f.switchTime = time;
  return true;
}

template <class Frames>
void StepCursor(Frames& f, double time, bool backward) {
  size_t n = 0;
  if (!DurationPassed(f, time, n)) return;
  if (backward) {
    // frameIndex is unsigned, so 0 needs its own case; with 4 frames it goes to 3. DurationPassed
    // has ensured that n is at least 1.
    f.frameIndex = f.frameIndex == 0 ? static_cast<uint32_t>(n - 1) : f.frameIndex - 1;
  } else {
    f.frameIndex = static_cast<uint32_t>((f.frameIndex + 1) % n);
  }
}

template <class Frames>
TextureRef TextureAtCursor(const Frames& f) {
  return f.frameIndex < f.textures.size() ? f.textures[f.frameIndex] : nullptr;
}

}  // namespace

void TextureSet::Advance(double time) { StepCursor(*this, time, false); }

void TextureSet::StepBackward(double time) { StepCursor(*this, time, true); }

TextureInfo TextureSet::GetFirstTexture() const {
  TextureInfo info;
  info.texture = textures.empty() ? nullptr : textures.front();
  info.width = width;
  info.height = height;
  info.aspect = aspect;
  return info;
}

TextureRef TextureSet::CurrentTexture() const { return TextureAtCursor(*this); }

void TextureSet::TakeSize(const TextureInfo& info) {
  width = info.width;
  height = info.height;
  aspect = info.aspect;
}

// Picture and texture get the same size, so the scales keep their default of 1. The cursor and
// switch time are not taken over: the copy starts at frame 0.
ParticleTextureFrames::ParticleTextureFrames(const TextureSet& set)
    : pictureWidth(set.width),
      pictureHeight(set.height),
      textureWidth(set.width),
      textureHeight(set.height),
      aspect(set.aspect),
      textures(set.textures),
      durations(set.durations) {}

void ParticleTextureFrames::StepForward(double time) { StepCursor(*this, time, false); }

void ParticleTextureFrames::StepBackward(double time) { StepCursor(*this, time, true); }

TextureRef ParticleTextureFrames::CurrentTexture() const { return TextureAtCursor(*this); }

void BuildTextureFrames(ParticleTextureFrames& frames, const std::vector<FrameRecord>& records, bool gif,
                        int32_t filter, std::shared_ptr<gfx::PictureBudget> budget) {
  frames.textures.assign(records.size(), nullptr);
  frames.durations.assign(records.size(), 0.0f);
  gfx::Device* device = CurrentDevice();
  gfx::TextureLoadOptions options;
  options.filter = filter == kFrameFilterNone ? gfx::ImageFilter::None : gfx::ImageFilter::Triangle;
  options.budget = std::move(budget);
  options.cancelled = LoadStopRequested;
  // GIF frames were block-compressed (DXT1) on the device this replaces;
  // compressed textures are kept decoded here, so they get the picture's own
  // format like every other frame.
  (void)gif;
  for (size_t i = 0; i < records.size(); ++i) {
    // Stored before the checks that may skip the record, so a frame without a texture still takes
    // up its time.
    frames.durations[i] = records[i].duration;
    if (!device || records[i].bytes.Size() == 0) continue;
    // The smaller size wins: a record that claims 500 bytes but holds 300 is read as 300.
    std::span<const uint8_t> bytes(records[i].bytes.Data(), std::min<size_t>(records[i].size, records[i].bytes.Size()));
    gfx::LoadedTexture loaded = gfx::CreateTextureFromMemory(*device, bytes, options);
    if (!loaded) continue;
    frames.textures[i] = loaded.texture;
    frames.pictureWidth = loaded.info.width;
    frames.pictureHeight = loaded.info.height;
  }
  if (!frames.textures.empty() && frames.textures.front()) {
    frames.textureWidth = frames.textures.front()->Width();
    frames.textureHeight = frames.textures.front()->Height();
  }
  // Zero sizes count as 1: no scale or aspect is ever NaN.
  auto ratio = [](uint32_t a, uint32_t b) { return b == 0 ? 1.0f : static_cast<float>(a) / static_cast<float>(b); };
  // A 300 by 200 picture in a 512 by 256 texture gives about 0.586 and 0.781. The aspect is height
  // over width, here about 0.667.
  frames.uScale = ratio(frames.pictureWidth, frames.textureWidth);
  frames.vScale = ratio(frames.pictureHeight, frames.textureHeight);
  frames.aspect = frames.pictureWidth == 0 ? 1.0f : ratio(frames.pictureHeight, frames.pictureWidth);
  // A stretched picture fills its texture, so the ratios above do not apply to it.
  if (filter != kFrameFilterNone) frames.uScale = frames.vScale = 1.0f;
}

bool GuidByteLess::operator()(const plat::Guid& a, const plat::Guid& b) const {
  auto bytes = [](const plat::Guid& g) {
    std::array<uint8_t, 16> out{};
    // The three integers are laid out lowest byte first, so the order is not numeric: data1 of
    // 0x100 starts with byte 0 and sorts before data1 of 1.
    for (int i = 0; i < 4; ++i) out[size_t(i)] = uint8_t(g.data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) out[size_t(4 + i)] = uint8_t(g.data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) out[size_t(6 + i)] = uint8_t(g.data3 >> (8 * i));
    std::copy(g.data4.begin(), g.data4.end(), out.begin() + 8);
    return out;
  };
  return bytes(a) < bytes(b);
}
