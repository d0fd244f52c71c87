#pragma once
// Textures from picture files (PNG, JPEG, GIF, BMP, TGA, DDS) in memory or on
// disk. A default size is the picture's size rounded up to powers of two; the
// filter decides how the picture fills it (None: top-left corner, the rest
// transparent black; Triangle: stretched). The picture's own size is reported.
// The texture's size is checked against the device before the picture is
// decoded.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/picture_budget.h"

namespace gfx {

constexpr uint32_t kDefaultSize = 0xFFFFFFFF;

enum class ImageFilter : uint32_t { None = 1, Point = 2, Linear = 3, Triangle = 4, Box = 5 };

struct TextureLoadOptions {
  uint32_t width = kDefaultSize;   // kDefaultSize: picture width rounded up to a power of two
  uint32_t height = kDefaultSize;
  uint32_t mipLevels = 1;          // 1: no mip chain; 0 or kDefaultSize: full chain
  Format format = Format::Unknown; // Unknown: A8R8G8B8 with alpha in the file, else X8R8G8B8;
                                   // a signed (bump) DDS keeps its V8U8 or V16U16
  ImageFilter filter = ImageFilter::Triangle;
  ImageFilter mipFilter = ImageFilter::Box;  // lower levels are made by the device (box-like)
  Color colorKey = 0;              // non-zero: texels of exactly this colour become transparent black
  // Charged, before anything is allocated, with what the picture holds at
  // once: its decoded pixels, the decoder's arrays, the resize scratch and
  // the texture; the texture keeps its part until it goes. A picture that
  // does not fit is refused. Null: only the per-picture caps apply.
  std::shared_ptr<PictureBudget> budget;
  // Asked every few dozen rows while the picture is decoded and resized:
  // true ends it (no texture), for a load that was called off.
  std::function<bool()> cancelled;
};

struct ImageInfo {
  uint32_t width = 0, height = 0;  // the picture's own size
  Format format = Format::Unknown;
};

struct LoadedTexture {
  std::shared_ptr<Texture> texture;
  ImageInfo info;
  std::string error;  // why there is no texture
  explicit operator bool() const { return texture != nullptr; }
};

LoadedTexture CreateTextureFromMemory(Device& device, std::span<const uint8_t> bytes,
                                      const TextureLoadOptions& options = {});
LoadedTexture CreateTextureFromFile(Device& device, const std::string& path, const TextureLoadOptions& options = {});

// The smallest power of two not below n (0 gives 0).
uint32_t NextPowerOfTwo(uint32_t n);

}  // namespace gfx
