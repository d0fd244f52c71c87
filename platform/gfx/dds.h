#pragma once
// Our DDS reader: level 0 of DXT1, DXT3, DXT5, A8R8G8B8 and X8R8G8B8 files,
// decoded to RGBA, and of signed V8U8 and V16U16 (bump) files, decoded to
// biased RGBA with their format named. Every size and offset is checked against the bytes given.
#include <cstdint>
#include <span>
#include <string>

#include "platform/gfx/image.h"

namespace gfx {

bool IsDds(std::span<const uint8_t> bytes);
bool DecodeDds(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error);

}  // namespace gfx
