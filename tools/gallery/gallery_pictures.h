#pragma once
// The pictures the gallery draws itself: the structured picture under
// every document, and the small pictures a document may give its objects
// (class_setup.h names them).
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gfx/types.h"
#include "tools/gallery/class_setup.h"

namespace gallery {

// The picture under every document: a sky-to-sea gradient, a sun of
// concentric rings, a checked floor, bars of colour and dark frames, so
// that a wave, bend, ripple, tint, move, blur or turn of it shows, while
// an object's own drawing stays readable over its middle tones.
gfx::Pixels StructuredPicture(uint32_t width, uint32_t height);

// One of the small pictures (the sign shows kSignWord).
gfx::Pixels DrawPicture(GalleryPicture which);
inline constexpr std::string_view kSignWord = "DRIFTPANE";
// A sign of 128 x 64 with `word` on it, in letters as large as fit.
gfx::Pixels DrawSign(std::string_view word);
// The four frames of the strip, each 64 x 64.
std::vector<gfx::Pixels> StripFrames();

// A setup's own picture of w x h, encoded: fn gives each pixel's RGBA from
// the pixel centre's (u, v) in 0..1.
using PixelFn = void (*)(float u, float v, uint8_t* rgba);
std::vector<uint8_t> DrawEncoded(uint32_t w, uint32_t h, PixelFn fn);
// 0..1 as a channel's byte, clamped and rounded.
uint8_t Byte(float f);

}  // namespace gallery
