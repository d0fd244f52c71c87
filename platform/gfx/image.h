#pragma once
// Pictures in memory: decoding (PNG, JPEG, BMP, TGA, DDS), conversion between
// RGBA pixels and texture formats, resizing (writing: image_write.h).
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace gfx {

struct DecodedImage {
  Pixels pixels;          // RGBA, top row first
  bool hasAlpha = false;  // the file carries an alpha channel
  // A signed du, dv format the file stores (V8U8, V16U16; Unknown for
  // colour pictures). Its pixels are biased: 0x80 is 0.
  Format format = Format::Unknown;
};

// Largest picture side accepted; larger files are refused, never allocated.
constexpr uint32_t kMaxImageSide = 16384;
// Largest picture accepted in pixels (256 MiB of RGBA): a small file that
// claims a huge picture is refused before anything is allocated.
constexpr uint64_t kMaxImagePixels = 64ull << 20;

// What decoding a picture will hold at once besides its RGBA pixels, known
// from the header: the decoder's own arrays (a progressive JPEG keeps every
// coefficient, up to 8 bytes a pixel).
struct DecodeCost {
  uint32_t width = 0, height = 0;
  uint64_t workBytes = 0;
  uint64_t PixelBytes() const { return uint64_t(width) * height * 4; }
};

// How large a decoded picture may be. Every decoder checks the size its
// header claims against these before it allocates anything, then asks
// `admit` (when set), which may refuse the picture for its cost. While it
// decodes, it asks `cancelled` (when set) every few dozen rows: true ends
// the decoding as a failure (a load that was called off).
struct DecodeLimits {
  uint32_t maxSide = kMaxImageSide;
  uint64_t maxPixels = kMaxImagePixels;
  std::function<bool(const DecodeCost&)> admit;
  std::function<bool()> cancelled;
  // Rows decoded between two questions to `cancelled`.
  static constexpr uint32_t kRowsPerCancelCheck = 64;
  bool Cancelled() const { return cancelled && cancelled(); }
  bool Allow(uint64_t width, uint64_t height) const {
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
  }
  // Allow, then admit. Only sizes that Allow passed reach admit.
  bool Admit(uint64_t width, uint64_t height, uint64_t workBytes = 0) const {
    if (!Allow(width, height)) return false;
    return !admit || admit(DecodeCost{uint32_t(width), uint32_t(height), workBytes});
  }
};

// Decodes a picture file from memory: PNG (libpng), JPEG (libjpeg-turbo), GIF
// (giflib, the first frame on its logical screen), BMP and TGA (stb_image),
// DDS (our own reader). False with a message for anything that is not a
// picture of a known format, is damaged, or is larger than `limits` allow.
bool DecodeImage(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error,
                 const DecodeLimits& limits = {});

// Level 0 bytes of a texture format <-> RGBA pixels.
Pixels FormatToPixels(const uint8_t* data, uint32_t width, uint32_t height, Format format);
std::vector<uint8_t> PixelsToFormat(const Pixels& pixels, Format format);

// Resizes: None puts the picture in the top-left corner (the rest transparent
// black), Point takes nearest texels, Linear/Anisotropic filter with a tent
// (triangle) kernel. The work is done in 8-bit channels one output row at a
// time, so it needs a row of scratch beside the result, never a copy of the
// picture.
Pixels ResizePixels(const Pixels& src, uint32_t width, uint32_t height, TextureFilter filter);
// The same resize written straight into rows of a texture format, `pitch`
// bytes apart (PixelsToFormat of the resized picture, without the copy).
// `cancelled` (when set) is asked every few dozen rows; false when it ended
// the resize.
bool ResizeToFormat(const Pixels& src, uint32_t width, uint32_t height, TextureFilter filter, Format format,
                    uint8_t* out, size_t pitch, const std::function<bool()>& cancelled = {});
// Scratch bytes the resize needs besides its source and result.
uint64_t ResizeScratchBytes(uint32_t srcWidth, uint32_t srcHeight, uint32_t width, uint32_t height);

}  // namespace gfx
