#include "platform/gfx/texture_loader.h"

#include <algorithm>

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

LoadedTexture CreateTextureFromMemory(Device& device, std::span<const uint8_t> bytes,
                                      const TextureLoadOptions& o) {
  LoadedTexture r;
  DecodedImage img;
  if (!DecodeImage(bytes, &img, &r.error)) return r;
  uint32_t pw = img.pixels.width, ph = img.pixels.height;
  r.info.width = pw;
  r.info.height = ph;
  r.info.format = img.hasAlpha ? Format::A8R8G8B8 : Format::X8R8G8B8;
  uint32_t w = o.width == kDefaultSize || o.width == 0 ? NextPowerOfTwo(pw) : o.width;
  uint32_t h = o.height == kDefaultSize || o.height == 0 ? NextPowerOfTwo(ph) : o.height;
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
  tex->SetData(PixelsToFormat(ResizePixels(img.pixels, w, h, rf), f));
  // Uploaded now: a picture first drawn frames later costs that frame nothing.
  device.PrepareTexture(*tex);
  r.texture = std::move(tex);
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
