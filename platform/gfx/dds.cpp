/*
 * Decodes a DDS picture held in memory into 8-bit RGBA pixels. The header is checked first, then
 * one of three paths is taken: signed two-channel texels, DXT1/3/5 blocks, or plain 32-bit pixels
 * described by channel masks. Each path checks that the data is long enough before it reads any of
 * it. Only the first width x height picture after the header is read, and what follows it is
 * ignored. The block helpers fill a 4x4 tile of texels, which the main loop copies into place.
 */
#include "platform/gfx/dds.h"

#include <cstring>

namespace gfx {
namespace {

// Put together byte by byte, so neither the data's alignment nor the machine's byte order matters.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kHeaderBytes = 128;  // magic + header
constexpr uint32_t kPfAlphaPixels = 0x1, kPfFourCC = 0x4, kPfRgb = 0x40, kPfBumpDuDv = 0x80000;
// Signed du, dv formats, also named by their format number as a FourCC.
constexpr uint32_t kFourCCV8U8 = 60, kFourCCV16U16 = 64;

// The top bits are repeated in the low ones so that the full range is reached: 31 gives 248 | 7 =
// 255, and 0 stays 0.
void Rgb565(uint16_t c, uint8_t out[3]) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  out[0] = uint8_t((r << 3) | (r >> 2));
  out[1] = uint8_t((g << 2) | (g >> 4));
  out[2] = uint8_t((b << 3) | (b >> 2));
}

// Colour part of a DXT block: 16 RGBA texels. `dxt1` allows the 3-colour mode.
void ColorBlock(const uint8_t* b, bool dxt1, uint8_t texels[16][4]) {
  uint16_t c0 = U16(b), c1 = U16(b + 2);
  uint8_t pal[4][4];
  Rgb565(c0, pal[0]);
  Rgb565(c1, pal[1]);
  pal[0][3] = pal[1][3] = 255;
  // The order of the two raw 16-bit colours selects the mode. DXT3 and DXT5 have their own alpha,
  // so they take four colours whatever the order.
  if (c0 > c1 || !dxt1) {
    for (int i = 0; i < 3; ++i) {
      // Thirds between the end colours: 255 and 0 give 170 and 85.
      pal[2][i] = uint8_t((2 * pal[0][i] + pal[1][i]) / 3);
      pal[3][i] = uint8_t((pal[0][i] + 2 * pal[1][i]) / 3);
    }
    pal[2][3] = pal[3][3] = 255;
  } else {
    for (int i = 0; i < 3; ++i) pal[2][i] = uint8_t((pal[0][i] + pal[1][i]) / 2);
    pal[2][3] = 255;
    // In the three-colour mode index 3 is transparent black.
    pal[3][0] = pal[3][1] = pal[3][2] = pal[3][3] = 0;
  }
  uint32_t bits = U32(b + 4);
  // Two bits a texel, lowest first, row by row from the top left.
  for (int i = 0; i < 16; ++i) std::memcpy(texels[i], pal[(bits >> (2 * i)) & 3], 4);
}

void Dxt3Alpha(const uint8_t* b, uint8_t texels[16][4]) {
  for (int i = 0; i < 16; ++i) {
    uint8_t a = (b[i / 2] >> (4 * (i & 1))) & 0xF;
    // Spreads 0..15 over 0..255: 8 becomes 136 and 15 becomes 255.
    texels[i][3] = uint8_t(a * 17);
  }
}

void Dxt5Alpha(const uint8_t* b, uint8_t texels[16][4]) {
  uint32_t a0 = b[0], a1 = b[1];
  uint8_t pal[8];
  pal[0] = uint8_t(a0);
  pal[1] = uint8_t(a1);
  // The order of the end values selects the mode here too: six steps between them, or four steps
  // plus fixed 0 and 255. For 255 and 0 the first step is 6 * 255 / 7 = 218.
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) pal[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
  } else {
    for (int i = 1; i < 5; ++i) pal[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
    pal[6] = 0;
    pal[7] = 255;
  }
  // Sixteen 3-bit indices fill these 48 bits, and some of them cross a byte boundary, so the six
  // bytes are joined first.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) texels[i][3] = pal[(bits >> (3 * i)) & 7];
}

// Position of the mask's lowest set bit, 16 for 0x00FF0000, or -1 for an empty mask, on which the
// loop would never end.
int MaskShift(uint32_t mask) {
  if (mask == 0) return -1;
  int s = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

}  // namespace

bool IsDds(std::span<const uint8_t> bytes) { return bytes.size() >= 4 && U32(bytes.data()) == FourCC('D', 'D', 'S', ' '); }

// On failure out is left untouched and error, when given, gets the reason; out itself must not be
// null.
bool DecodeDds(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error) {
  auto fail = [&](const char* m) {
    if (error) *error = std::string("DDS: ") + m;
    return false;
  };
  if (!IsDds(bytes)) return fail("not a DDS file");
  if (bytes.size() < kHeaderBytes) return fail("truncated header");
  const uint8_t* h = bytes.data() + 4;
  if (U32(h) != 124 || U32(h + 72) != 32) return fail("bad header size");
  uint32_t height = U32(h + 8), width = U32(h + 12);
  // Checked before any buffer size is worked out from these values; the product is taken in 64
  // bits so that it cannot wrap.
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
      uint64_t(width) * height > kMaxImagePixels)
    return fail("bad picture size");
  uint32_t pfFlags = U32(h + 76), fourCC = U32(h + 80), bitCount = U32(h + 84);
  uint32_t masks[4] = {U32(h + 88), U32(h + 92), U32(h + 96), U32(h + 100)};
  const uint8_t* data = bytes.data() + kHeaderBytes;
  size_t avail = bytes.size() - kHeaderBytes;

  Pixels px;
  px.width = width;
  px.height = height;
  bool hasAlpha = false;
  Format signedFormat = Format::Unknown;
  // The signed formats are settled before the general FourCC branch, which would turn their
  // numbers down as unsupported compression.
  if ((pfFlags & kPfBumpDuDv) && bitCount == 16 && masks[0] == 0xFF && masks[1] == 0xFF00) {
    signedFormat = Format::V8U8;
  } else if ((pfFlags & kPfBumpDuDv) && bitCount == 32 && masks[0] == 0xFFFF && masks[1] == 0xFFFF0000u) {
    signedFormat = Format::V16U16;
  } else if ((pfFlags & kPfFourCC) && (fourCC == kFourCCV8U8 || fourCC == kFourCCV16U16)) {
    signedFormat = fourCC == kFourCCV8U8 ? Format::V8U8 : Format::V16U16;
  }
  if (signedFormat != Format::Unknown) {
    const uint32_t texelBytes = signedFormat == Format::V8U8 ? 2 : 4;
    const uint64_t need = uint64_t(width) * height * texelBytes;
    // FormatToPixels is given no length, so this check has to come before the call.
    if (need > avail) return fail("truncated data");
    // Biased RGBA (0x80 is 0), as the device's conversions expect.
    px = FormatToPixels(data, width, height, signedFormat);
  } else if (pfFlags & kPfFourCC) {
    uint32_t blockBytes;
    int kind;
    if (fourCC == FourCC('D', 'X', 'T', '1')) {
      blockBytes = 8;
      kind = 1;
    } else if (fourCC == FourCC('D', 'X', 'T', '3')) {
      blockBytes = 16;
      kind = 3;
    } else if (fourCC == FourCC('D', 'X', 'T', '5')) {
      blockBytes = 16;
      kind = 5;
    } else {
      return fail("unsupported compression");
    }
    // Rounded up to whole blocks: a 5x5 picture takes 2x2 blocks, 32 bytes in DXT1.
    uint64_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    if (bw * bh * blockBytes > avail) return fail("truncated data");
    px.rgba.assign(size_t(width) * height * 4, 0);
    uint8_t texels[16][4];
    for (uint64_t by = 0; by < bh; ++by)
      for (uint64_t bx = 0; bx < bw; ++bx) {
        const uint8_t* b = data + (by * bw + bx) * blockBytes;
        if (kind == 1) {
          ColorBlock(b, true, texels);
        } else {
          // The alpha half comes first in the block, but the colours are decoded first, because
          // ColorBlock writes all four channels and would overwrite the alpha.
          ColorBlock(b + 8, false, texels);
          if (kind == 3)
            Dxt3Alpha(b, texels);
          else
            Dxt5Alpha(b, texels);
        }
        for (int i = 0; i < 16; ++i) {
          uint64_t x = bx * 4 + uint64_t(i % 4), y = by * 4 + uint64_t(i / 4);
          // Blocks on the right and bottom edges may reach past the picture; at width 5 the second
          // block gives only its first column.
          if (x < width && y < height) std::memcpy(&px.rgba[(y * width + x) * 4], texels[i], 4);
        }
      }
    hasAlpha = true;  // DXT1 may carry 1-bit alpha too
  } else if ((pfFlags & kPfRgb) && bitCount == 32) {
    uint64_t need = uint64_t(width) * height * 4;
    if (need > avail) return fail("truncated data");
    int shifts[4];
    // The masks may put the channels in any order, as long as each used one is eight adjacent
    // bits.
    for (int i = 0; i < 4; ++i) shifts[i] = MaskShift(masks[i]);
    bool alpha = (pfFlags & kPfAlphaPixels) && masks[3] != 0;
    for (int i = 0; i < 3; ++i)
      if (shifts[i] < 0 || (masks[i] >> shifts[i]) != 0xFF) return fail("unsupported pixel layout");
    if (alpha && (masks[3] >> shifts[3]) != 0xFF) return fail("unsupported pixel layout");
    px.rgba.resize(size_t(need));
    for (uint64_t i = 0; i < uint64_t(width) * height; ++i) {
      uint32_t v = U32(data + i * 4);
      uint8_t* o = &px.rgba[i * 4];
      // The cast keeps the low eight bits: 0x80112233 shifted by 16 gives 0x11.
      for (int c = 0; c < 3; ++c) o[c] = uint8_t(v >> shifts[c]);
      // Without a usable alpha mask the pixel is made opaque, whatever its spare byte holds.
      o[3] = alpha ? uint8_t(v >> shifts[3]) : 255;
    }
    hasAlpha = alpha;
  } else {
    return fail("unsupported pixel format");
  }
  out->pixels = std::move(px);
  out->hasAlpha = hasAlpha;
  out->format = signedFormat;
  return true;
}

}  // namespace gfx
