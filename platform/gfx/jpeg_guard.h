#pragma once
// A check of JPEG data before it reaches the decoder: the decoder we build
// on writes past its Huffman tables when a table claims more than 256 codes.
#include <cstdint>
#include <span>

namespace gfx {

// False when the bytes are a JPEG stream with a Huffman table of more than
// 256 symbols; true for anything else (other formats included), which the
// decoder then judges.
bool JpegHuffmanTablesFit(std::span<const uint8_t> bytes);

}  // namespace gfx
