#pragma once
// A 5 x 7 bitmap font of our own for labels on pictures the tools write:
// it is always there, whatever fonts the system has. Letters, digits and
// the punctuation of class and file names; any other character shows as a
// box.
#include <cstdint>
#include <string_view>

#include "platform/gfx/types.h"

namespace gallery {

inline constexpr uint32_t kGlyphWidth = 5, kGlyphHeight = 7;
// Pixels from one character's left edge to the next one's.
inline constexpr uint32_t kGlyphAdvance = kGlyphWidth + 1;

uint32_t TextWidth(std::string_view text);
// Draws text with its top-left corner at (x, y), in an opaque colour
// (0xRRGGBB); what falls outside the picture is left out.
void DrawText(gfx::Pixels& picture, int32_t x, int32_t y, std::string_view text, uint32_t rgb);
// The same with each dot of the font a square of `scale` pixels.
void DrawText(gfx::Pixels& picture, int32_t x, int32_t y, std::string_view text, uint32_t rgb, uint32_t scale);

}  // namespace gallery
