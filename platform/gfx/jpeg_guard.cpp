#include "platform/gfx/jpeg_guard.h"

namespace gfx {

bool JpegHuffmanTablesFit(std::span<const uint8_t> b) {
  const size_t size = b.size();
  if (size < 2 || b[0] != 0xFF || b[1] != 0xD8) return true;
  size_t pos = 2;
  while (pos < size) {
    // Entropy-coded data up to the next marker; fill bytes before it.
    if (b[pos] != 0xFF) {
      ++pos;
      continue;
    }
    while (pos < size && b[pos] == 0xFF) ++pos;
    if (pos >= size) break;
    const uint8_t marker = b[pos++];
    // Stuffed zero, restart markers, TEM and SOI carry no length.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (marker == 0xD9) break;
    if (pos + 2 > size) break;
    const int length = (int(b[pos]) << 8) | b[pos + 1];
    pos += 2;
    if (marker != 0xC4) {
      if (length < 2) break;
      pos += size_t(length) - 2;
      continue;
    }
    // DHT: tables as the decoder reads them, by the segment's length.
    int left = length - 2;
    while (left > 0 && pos + 17 <= size) {
      int symbols = 0;
      for (size_t i = 1; i <= 16; ++i) symbols += b[pos + i];
      if (symbols > 256) return false;
      pos += 17 + size_t(symbols);
      left -= 17 + symbols;
    }
    if (left > 0) break;  // the data ends inside the segment
  }
  return true;
}

}  // namespace gfx
