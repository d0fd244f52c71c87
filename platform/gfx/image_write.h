#pragma once
// Writing pictures: PNG through libpng, baseline JPEG.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace gfx {

// zlib's levels: 1 is fast (headless frames), 6 the usual balance, 9 the
// smallest files.
inline constexpr int kPngFastCompression = 1;
inline constexpr int kPngDefaultCompression = 6;

// Whether a picture whose alpha is 255 throughout is written without its
// alpha. The same pixels, a quarter fewer bytes to compress (headless
// frames); but a picture without alpha loads as X8R8G8B8, so pictures the
// scene loads keep it.
enum class PngAlpha { Keep, DropWhenOpaque };

// RGBA, top row first; empty on failure (or an empty picture).
std::vector<uint8_t> EncodePng(const Pixels& pixels, int compression = kPngDefaultCompression,
                               PngAlpha alpha = PngAlpha::Keep);
bool WritePng(const std::string& path, const Pixels& pixels, int compression = kPngDefaultCompression,
              PngAlpha alpha = PngAlpha::Keep);

// Baseline JPEG of the colour (alpha dropped), quality 1..100; empty on
// failure.
std::vector<uint8_t> EncodeJpeg(const Pixels& pixels, int quality);

}  // namespace gfx
