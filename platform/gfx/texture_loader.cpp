#include "platform/gfx/texture_loader.h"

#include <algorithm>
#include <string>

#include "platform/gfx/file_bytes.h"
#include "platform/gfx/image.h"

namespace gfx {

uint32_t NextPowerOfTwo(uint32_t n) {
  if (n == 0) return 0;
  --n;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

namespace {

// Ordinary textures keep level 0 in memory; the device refuses more.
constexpr uint64_t kMaxTextureBytes = 256ull << 20;

// A texture that holds the budget's charge for its bytes while it lives.
struct ChargedTexture {
  std::shared_ptr<Texture> texture;
  PictureBudget::Charge charge;
};

uint32_t TextureSide(uint32_t requested, uint32_t picture) {
  return requested == kDefaultSize || requested == 0 ? NextPowerOfTwo(picture) : requested;
}

}  // namespace

LoadedTexture CreateTextureFromMemory(Device& device, std::span<const uint8_t> bytes,
                                      const TextureLoadOptions& o) {
  LoadedTexture r;
  const Format wanted = o.format == Format::Unknown ? Format::A8R8G8B8 : o.format;  // 4 bytes either way
  uint32_t w = 0, h = 0;
  uint64_t textureBytes = 0;
  PictureBudget::Charge charge;
  std::string refusal;
  DecodeLimits limits;
  // From the header, before the picture is allocated: the texture must be
  // within the sizes any device makes, and everything held at once must fit.
  limits.admit = [&](const DecodeCost& cost) {
    w = TextureSide(o.width, cost.width);
    h = TextureSide(o.height, cost.height);
    textureBytes = uint64_t(w) * h * BytesPerPixel(wanted);
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide || textureBytes > kMaxTextureBytes) {
      refusal = "a " + std::to_string(cost.width) + "x" + std::to_string(cost.height) +
                " picture needs a " + std::to_string(w) + "x" + std::to_string(h) + " texture, too large";
      return false;
    }
    if (!o.budget) return true;
    const uint64_t need =
        cost.PixelBytes() + cost.workBytes + ResizeScratchBytes(cost.width, cost.height, w, h) + textureBytes;
    charge = o.budget->Reserve(need);
    if (!charge) {
      refusal = "the document's pictures would take more than " + std::to_string(o.budget->Limit() >> 20) +
                " MiB (" + std::to_string(cost.width) + "x" + std::to_string(cost.height) + " picture)";
      return false;
    }
    return true;
  };
  limits.cancelled = o.cancelled;
  DecodedImage img;
  if (!DecodeImage(bytes, &img, &r.error, limits)) {
    if (!refusal.empty()) r.error = "cannot decode picture: " + refusal;
    return r;
  }
  uint32_t pw = img.pixels.width, ph = img.pixels.height;
  r.info.width = pw;
  r.info.height = ph;
  r.info.format = img.format != Format::Unknown ? img.format : img.hasAlpha ? Format::A8R8G8B8 : Format::X8R8G8B8;
  Format f = o.format == Format::Unknown ? r.info.format : o.format;
  uint32_t levels = o.mipLevels == kDefaultSize ? 0 : o.mipLevels;
  if (o.colorKey != 0) {
    uint8_t key[4] = {uint8_t(o.colorKey >> 16), uint8_t(o.colorKey >> 8), uint8_t(o.colorKey),
                      uint8_t(o.colorKey >> 24)};
    for (size_t i = 0; i < img.pixels.rgba.size(); i += 4)
      if (std::equal(key, key + 4, &img.pixels.rgba[i])) std::fill_n(&img.pixels.rgba[i], 4, 0);
  }
  auto tex = device.CreateTexture(w, h, levels, 0, f);
  if (!tex) {
    r.error = "cannot create a " + std::to_string(w) + "x" + std::to_string(h) + " texture";
    return r;
  }
  TextureFilter rf = TextureFilter::Linear;
  if (o.filter == ImageFilter::None) rf = TextureFilter::None;
  if (o.filter == ImageFilter::Point) rf = TextureFilter::Point;
  // Into the texture's own level 0: no second copy of the texture.
  const LockedRect level = tex->LockRect(0);
  const bool whole =
      ResizeToFormat(img.pixels, w, h, rf, f, static_cast<uint8_t*>(level.bits), size_t(level.pitch), o.cancelled);
  tex->UnlockRect(0);
  if (!whole) {
    r.error = "cannot decode picture: called off";
    return r;
  }
  // Uploaded now: a picture first drawn frames later costs that frame nothing.
  device.PrepareTexture(*tex);
  if (!o.budget) {
    r.texture = std::move(tex);
    return r;
  }
  // The picture and the scratch go now; the texture keeps its bytes.
  img.pixels.rgba = {};
  charge.ShrinkTo(textureBytes);
  auto held = std::make_shared<ChargedTexture>(ChargedTexture{std::move(tex), std::move(charge)});
  r.texture = std::shared_ptr<Texture>(held, held->texture.get());
  return r;
}

LoadedTexture CreateTextureFromFile(Device& device, const std::string& path, const TextureLoadOptions& o) {
  std::vector<uint8_t> bytes;
  LoadedTexture r;
  if (!ReadResourceFile(path, &bytes, &r.error)) return r;
  r = CreateTextureFromMemory(device, bytes, o);
  if (!r) r.error = path + ": " + r.error;
  return r;
}

}  // namespace gfx
