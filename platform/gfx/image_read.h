#pragma once
// The decoders for pictures from outside: PNG through libpng, JPEG through
// libjpeg-turbo, GIF through giflib. Each reads the header first and refuses
// a size beyond the limits before it allocates the picture; a library's
// error ends the decoding with its message, never the program.
#include <cstdint>
#include <span>
#include <string>

#include "platform/gfx/image.h"

namespace gfx {

bool IsPng(std::span<const uint8_t> bytes);
bool IsJpeg(std::span<const uint8_t> bytes);
bool IsGif(std::span<const uint8_t> bytes);

// RGBA, top row first. hasAlpha: the file has an alpha channel or a
// transparent colour (PNG: an alpha channel, or a palette with transparency;
// GIF: a transparent index, or a first frame that leaves part of the screen
// uncovered). False with a message otherwise; `out` is then unspecified.
bool DecodePng(std::span<const uint8_t> bytes, const DecodeLimits& limits, DecodedImage* out, std::string* error);
bool DecodeJpeg(std::span<const uint8_t> bytes, const DecodeLimits& limits, DecodedImage* out, std::string* error);
bool DecodeGif(std::span<const uint8_t> bytes, const DecodeLimits& limits, DecodedImage* out, std::string* error);

// Progressive JPEGs with more scans than this are refused: each scan costs a
// pass over the whole picture, and a few bytes make a scan.
constexpr int kMaxJpegScans = 500;

}  // namespace gfx
