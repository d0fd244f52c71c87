// fuzz_seeds DIR: writes the seed corpora of the parser fuzz targets, one
// folder each, DIR/NAME_seeds for the target fuzz_NAME: picture (PNG, JPEG,
// GIF, BMP, TGA, DDS in their common variants), xmesh (text, binary and
// compressed .x files), settings (settings files as the program writes them,
// and by hand with comments and continued lines), pe_module (PE32 and PE32+
// modules with named and numbered types and several languages) and effect
// (small effects of every construct, includes among them). The build adds
// the effects the program ships beside them.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common_effect.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/image.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/x_file.h"
#include "platform/res/module_writer.h"
#include "platform/sys/settings_file.h"
#include "tools/fuzz/effect_includes.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Cleared by a failure in the writers below and nowhere set back to true. The run goes on after a
// failure, so one pass reports every bad seed, and main turns the flag into the exit status.
bool g_ok = true;

// An empty `bytes` still makes a file: fwrite is asked for 0 bytes, returns 0, and that counts as
// success.
void Write(const fs::path& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The stream is buffered, so a full disk may show up only when fclose flushes it. Its result
  // counts as much as that of fwrite.
  if (f && std::fclose(f) != 0) g_ok = false;
  if (!ok) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    g_ok = false;
  }
}

// Text goes out byte for byte, since the file is opened in binary mode. The CR LF and bare LF line
// ends that the settings seeds mix on purpose therefore survive.
void Write(const fs::path& path, const std::string& text) { Write(path, Bytes(text.begin(), text.end())); }

// Appends the low 16 bits, low byte first, whatever the host's byte order: 0x1007 becomes 07 10.
// Higher bits are dropped without notice, so a size passed here must be below 65536.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// The low half goes first, which keeps the whole value little-endian: 0x00FF0000 becomes 00 00 FF
// 00.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// --- pictures ------------------------------------------------------------------

// A 13 x 7 picture of colour bands with an alpha ramp (odd sizes, so that
// rows are padded and blocks cut).
gfx::Pixels Bands(bool alpha) {
  gfx::Pixels p;
  p.width = 13;
  p.height = 7;
  // The factors keep each sample within a byte at the far edge: x = 12 gives 228 for red and 232
  // for alpha, y = 6 gives 216 for green. A larger picture would wrap around.
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x)
      p.rgba.insert(p.rgba.end(), {uint8_t(x * 19), uint8_t(y * 36), uint8_t(255 - x * 19),
                                   uint8_t(alpha ? 40 + x * 16 : 255)});
  return p;
}

// Encodes `p` through one of the stb writers and collects the output in memory. `comp` is the
// number of samples kept per pixel, from 1 to 4.
Bytes Stb(int (*write)(stbi_write_func*, void*, int, int, int, const void*), const gfx::Pixels& p, int comp) {
  Bytes out;
  std::vector<uint8_t> samples;
  // Keeps the first `comp` samples of each RGBA pixel: 3 drops alpha, and 1 leaves red alone, so
  // the grey seeds show the red ramp and not a luminance.
  for (size_t i = 0; i < p.rgba.size(); i += 4) samples.insert(samples.end(), &p.rgba[i], &p.rgba[i] + comp);
  // stb takes a plain function pointer, so the lambda captures nothing and gets `out` through the
  // context pointer. A writer may call it many times with small pieces, so each call appends.
  write([](void* ctx, void* data, int n) {
    auto* v = static_cast<Bytes*>(ctx);
    v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
  }, &out, int(p.width), int(p.height), comp, samples.data());
  return out;
}

int WriteBmp(stbi_write_func* f, void* c, int w, int h, int comp, const void* d) {
  return stbi_write_bmp_to_func(f, c, w, h, comp, d);
}
int WriteTga(stbi_write_func* f, void* c, int w, int h, int comp, const void* d) {
  return stbi_write_tga_to_func(f, c, w, h, comp, d);
}
// The JPEG writer takes a quality as an extra argument. Fixing it at 80 here gives all three
// writers the one signature that Stb accepts.
int WriteJpg(stbi_write_func* f, void* c, int w, int h, int comp, const void* d) {
  return stbi_write_jpg_to_func(f, c, w, h, comp, d, 80);
}

// A 16 x 16 progressive JPEG (full-resolution chroma, spectral selection and
// successive approximation), as libjpeg's simple progression writes it.
const Bytes kProgressiveJpeg = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01,
    0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x10, 0x0B, 0x0C, 0x0E, 0x0C, 0x0A, 0x10, 0x0E, 0x0D, 0x0E, 0x12,
    0x11, 0x10, 0x13, 0x18, 0x28, 0x1A, 0x18, 0x16, 0x16, 0x18, 0x31, 0x23, 0x25, 0x1D, 0x28, 0x3A, 0x33, 0x3D,
    0x3C, 0x39, 0x33, 0x38, 0x37, 0x40, 0x48, 0x5C, 0x4E, 0x40, 0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6D, 0x51,
    0x57, 0x5F, 0x62, 0x67, 0x68, 0x67, 0x3E, 0x4D, 0x71, 0x79, 0x70, 0x64, 0x78, 0x5C, 0x65, 0x67, 0x63, 0xFF,
    0xDB, 0x00, 0x43, 0x01, 0x11, 0x12, 0x12, 0x18, 0x15, 0x18, 0x2F, 0x1A, 0x1A, 0x2F, 0x63, 0x42, 0x38, 0x42,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0xFF, 0xC2, 0x00, 0x11,
    0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xC4, 0x00,
    0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x02, 0xFF, 0xC4, 0x00, 0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x10, 0x03, 0x10,
    0x00, 0x00, 0x01, 0xA8, 0xAB, 0x00, 0x7F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00,
    0x01, 0x05, 0x02, 0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x03, 0x01, 0x01, 0x3F, 0x01,
    0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x02, 0x01, 0x01, 0x3F, 0x01, 0x1F, 0xFF, 0xC4,
    0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x06, 0x3F, 0x02, 0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x10,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF,
    0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x21, 0x1F, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02,
    0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0x49, 0x2F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x03,
    0x01, 0x01, 0x3F, 0x10, 0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x02, 0x01, 0x01, 0x3F,
    0x10, 0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x10, 0x1F, 0xFF,
    0xD9,
};

// A GIF of 4 colours whose LZW codes never outgrow 3 bits: a clear code
// before every second pixel, as the simplest encoders do.
Bytes Gif(int width, int height, bool interlaced, int transparent, bool localMap) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, uint32_t(width));
  Put16(b, uint32_t(height));
  // The top bit of 0x91 announces the global table and its low three bits hold 1, which means
  // 2^(1+1) = 4 entries. The next line must therefore add exactly 12 bytes.
  b.insert(b.end(), {0x91, 0, 0});  // global table of 4, 8 bits of colour
  b.insert(b.end(), {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  // A graphic control extension with only the transparency flag set and no delay. A negative index
  // leaves the block out, so the plain seed has no transparent colour.
  if (transparent >= 0) b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparent), 0});
  b.push_back(0x2C);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, uint32_t(width));
  Put16(b, uint32_t(height));
  // 0x40 marks the rows as interlaced. 0x81 announces a local table, again of 4 entries, which
  // then replaces the global one for this image.
  b.push_back(uint8_t((interlaced ? 0x40 : 0) | (localMap ? 0x81 : 0)));
  if (localMap) b.insert(b.end(), {9, 9, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90});
  // With 2 as the minimum, codes 0 to 3 are the colours, 4 clears the table and 5 ends the data.
  // Codes start out 3 bits wide.
  b.push_back(2);  // minimum code size
  Bytes codes;
  uint32_t acc = 0, bits = 0;
  // Packs 3-bit codes from the low bit up, as GIF wants. The first three are 4, 0 and 1: 4 + (0 <<
  // 3) + (1 << 6) = 0x44 goes out as the first byte and one bit stays in `acc` for the next.
  auto emit = [&](uint32_t code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      codes.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int i = 0; i < width * height; ++i) {
    // After a clear the first code adds no table entry and the second adds entry 6. Clearing again
    // at once stops the table before it fills the 3-bit range, where a decoder would start to read
    // 4-bit codes.
    if (i % 2 == 0) emit(4);
    // For i = 3k + r the sum is 4k + r, so the pixels run 0, 1, 2, 0, 1, 2. Index 2, which the
    // interlaced seed makes transparent, is among them.
    emit(uint32_t((i / 3 + i) % 4));
  }
  emit(5);
  // Up to 7 bits can be left over, and they go out padded with zeros. The 4 x 11 picture has 44
  // pixels, 22 clears and an end code: 201 bits, so 25 full bytes and one more for the last bit.
  if (bits) codes.push_back(uint8_t(acc));
  // GIF data comes in sub-blocks behind a length byte, hence 255 at most. The two pictures made
  // here need 9 and 26 bytes, one block each.
  for (size_t i = 0; i < codes.size(); i += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - i);
    b.push_back(uint8_t(n));
    b.insert(b.end(), codes.begin() + long(i), codes.begin() + long(i + n));
  }
  // A sub-block of length 0 ends the image data, and 0x3B ends the file.
  b.insert(b.end(), {0, 0x3B});
  return b;
}

// DDS files: level 0 of DXT1, DXT5 or 32-bit RGB(A), 8 x 8.
Bytes Dds(const char* fourCC, bool rgb, bool alpha) {
  // A null `fourCC` selects the uncompressed form, which `rgb` must then be set for. With a
  // `fourCC` the bit count and the masks are written as zeros.
  Bytes b = {'D', 'D', 'S', ' '};
  // The header size leaves out the four magic bytes. The words written from here up to the pixel
  // data must add up to 124 bytes: 4 + 20 words before the pixel format's last part would not do,
  // so adding or dropping a word shifts everything after it.
  Put32(b, 124);
  Put32(b, 0x1007);  // caps, height, width, pixel format
  Put32(b, 8);
  Put32(b, 8);
  for (int i = 0; i < 14; ++i) Put32(b, 0);  // pitch, depth, mips, reserved
  Put32(b, 32);
  Put32(b, fourCC ? 0x4 : (0x40 | (alpha ? 0x1 : 0)));
  // The first character lands in the lowest byte, so the file reads DXT1 or DXT5 in plain order.
  Put32(b, fourCC ? uint32_t(fourCC[0]) | uint32_t(fourCC[1]) << 8 | uint32_t(fourCC[2]) << 16 | uint32_t(fourCC[3]) << 24 : 0);
  Put32(b, rgb ? 32 : 0);
  // The masks put blue in the lowest byte, so a pixel lies in the file as B, G, R, A. Without
  // alpha the last mask is 0 and the fourth byte is unused.
  for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, alpha ? 0xFF000000u : 0u}) Put32(b, rgb ? mask : 0);
  for (int i = 0; i < 5; ++i) Put32(b, 0);  // caps and the reserved word
  // An 8 x 8 picture has four blocks of 4 x 4 texels, at 8 bytes each in DXT1 and 16 in DXT5: 32
  // or 64 bytes. Uncompressed it takes 256.
  const size_t data = fourCC ? (std::strcmp(fourCC, "DXT1") == 0 ? 4 * 8 : 4 * 16) : 8 * 8 * 4;
  for (size_t i = 0; i < data; ++i) b.push_back(uint8_t(i * 37 + 11));
  return b;
}

void Pictures(const fs::path& dir) {
  Write(dir / "bands.png", gfx::EncodePng(Bands(true)));
  Write(dir / "bands.jpg", Stb(WriteJpg, Bands(false), 3));
  Write(dir / "grey.jpg", Stb(WriteJpg, Bands(false), 1));
  Write(dir / "progressive.jpg", kProgressiveJpeg);
  // At 13 pixels a 24-bit row has 39 bytes and is padded to 40. The 32-bit rows of the next seed
  // need no padding.
  Write(dir / "bands24.bmp", Stb(WriteBmp, Bands(false), 3));
  Write(dir / "bands32.bmp", Stb(WriteBmp, Bands(true), 4));
  Write(dir / "bands.tga", Stb(WriteTga, Bands(true), 4));
  Write(dir / "grey.tga", Stb(WriteTga, Bands(false), 1));
  Write(dir / "plain.gif", Gif(5, 3, false, -1, false));
  // With 11 rows each of the four interlace passes has some: 0 and 8, then 4, then 2, 6 and 10,
  // then the odd ones.
  Write(dir / "interlaced.gif", Gif(4, 11, true, 2, true));
  Write(dir / "dxt1.dds", Dds("DXT1", false, false));
  Write(dir / "dxt5.dds", Dds("DXT5", false, false));
  Write(dir / "argb.dds", Dds(nullptr, true, true));
  Write(dir / "xrgb.dds", Dds(nullptr, true, false));
}

// --- meshes --------------------------------------------------------------------

const char kTextMesh[] =
    "xof 0303txt 0032\n"
    "template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }\n"
    "Material Blue { 0.0;0.0;1.0;1.0;; 8.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; TextureFilename { \"sea.png\"; } }\n"
    "Frame Root {\n"
    " FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.5,0.0,-2.0,1.0;; }\n"
    " Frame Child {\n"
    "  Mesh Quad {\n"
    "   4; -1.0;-1.0;0.0;, 1.0;-1.0;0.0;, 1.0;1.0;0.0;, -1.0;1.0;0.0;;\n"
    "   2; 3;0,1,2;, 4;0,2,3,1;;\n"
    "   MeshNormals { 1; 0.0;0.0;-1.0;; 2; 3;0,0,0;, 4;0,0,0,0;; }\n"
    "   MeshTextureCoords { 4; 0.0;1.0;, 1.0;1.0;, 1.0;0.0;, 0.0;0.0;; }\n"
    "   MeshVertexColors { 4; 0;1.0;0.0;0.0;1.0;, 1;0.0;1.0;0.0;0.5;, 2;0.0;0.0;1.0;1.0;, 3;1.0;1.0;1.0;1.0;; }\n"
    "   MeshMaterialList { 1; 2; 0, 0;; { Blue } }\n"
    "  }\n"
    " }\n"
    "}\n";

// The compressed form of a file: its header with `zip`, the sizes, and one
// block of raw deflate data.
Bytes Compressed(const Bytes& plain, bool text) {
  // The header takes 16 bytes, and both the offset below and the copy of the header near the end
  // rely on them being there.
  if (plain.size() < 16) return {};
  // The text header ends with a line break that is not part of the body, so the body of the text
  // mesh starts at 17. A binary body follows its header directly at 16.
  const size_t bodyStart = text ? std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()).find('\n') + 1 : 16;
  const Bytes body(plain.begin() + long(bodyStart), plain.end());
  // compressBound covers the worst case and the 64 bytes are slack, so a single deflate call can
  // finish.
  Bytes packed(compressBound(uLong(body.size())) + 64);
  z_stream zs{};
  // Negative window bits make zlib write raw deflate data, without its own header and checksum.
  if (deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  zs.next_in = const_cast<Bytef*>(body.data());
  zs.avail_in = uInt(body.size());
  zs.next_out = packed.data();
  zs.avail_out = uInt(packed.size());
  const int ret = deflate(&zs, Z_FINISH);
  // avail_out is the space left unused, so the difference is the packed length. The result code is
  // checked only after deflateEnd, so that a failed run frees the stream too.
  packed.resize(packed.size() - zs.avail_out);
  deflateEnd(&zs);
  if (ret != Z_STREAM_END) return {};
  Bytes b(plain.begin(), plain.begin() + 16);
  // Replaces the format word after "xof 0303", so "txt " becomes "tzip" and the float size "0032"
  // behind it stays.
  std::memcpy(b.data() + 8, text ? "tzip" : "bzip", 4);
  // The total is that of the unpacked file and counts the 16 header bytes. The two block sizes
  // after it have 16 bits each, which ties this function to small bodies. The second one includes
  // the two bytes of the CK mark.
  Put32(b, uint32_t(body.size() + 16));
  Put16(b, uint32_t(body.size()));
  Put16(b, uint32_t(packed.size() + 2));
  b.insert(b.end(), {'C', 'K'});
  b.insert(b.end(), packed.begin(), packed.end());
  return b;
}

void Meshes(const fs::path& dir) {
  // One less than the array size, which leaves out the terminating zero.
  const Bytes text(kTextMesh, kTextMesh + sizeof kTextMesh - 1);
  Write(dir / "quad.x", text);
  Bytes binary;
  std::string why;
  // The binary seed is derived from the text one, so the two hold the same mesh. If the text does
  // not read, the seeds that depend on it are skipped and the run fails.
  if (!gfx::RewriteXFile(text, &binary, &why)) {
    std::fprintf(stderr, "fuzz_seeds: the text mesh does not read: %s\n", why.c_str());
    g_ok = false;
    return;
  }
  Write(dir / "quad_binary.x", binary);
  Write(dir / "quad_tzip.x", Compressed(text, true));
  Write(dir / "quad_bzip.x", Compressed(binary, false));
  std::string nested = "xof 0303txt 0032\n";
  // Twelve frames inside each other, for the reader's recursion. The loop that closes them must
  // run as often as this one, or the braces do not balance.
  for (int i = 0; i < 12; ++i) nested += "Frame F" + std::to_string(i) + " {\n";
  nested += "Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; }\n";
  for (int i = 0; i < 12; ++i) nested += "}\n";
  Write(dir / "nested.x", nested);
}

// --- settings ------------------------------------------------------------------

void Settings(const fs::path& dir) {
  const fs::path written = dir / "written.reg";
  {
    sys::SettingsFile file(written);
    // These go through the program's own writer, so this seed follows its format when that
    // changes. The two files below are fixed text.
    for (auto [name, value] : {std::pair{sys::setting::SleepTime, 2u}, std::pair{sys::setting::Mute, 1u},
                               std::pair{sys::setting::PicPos, 0u}, std::pair{sys::setting::SoundVolume, 80u},
                               std::pair{sys::setting::ShowDialog, 0u}, std::pair{sys::setting::IconSmoothing, 1u}})
      if (!file.WriteDword(sys::kSettingsKey, name, value)) g_ok = false;
  }
  const std::string key = std::string("[") + std::string(sys::kSettingsKey) + "]";
  // Here are CR LF line ends, a comment, a number given as hex(4) with its low byte first (1),
  // escaped quotes, a string list continued on a second line, a second key, a default value and a
  // deletion mark.
  Write(dir / "hand.reg", "REGEDIT4\r\n\r\n; written by hand\r\n" + key +
                              "\r\n\"SleepTime\"=hex(4):01,00,00,00\r\n\"Mute\"=dword:00000001\r\n"
                              "\"Note\"=\"a \\\"quoted\\\" text\"\r\n\"List\"=hex(7):61,00,62,00,\\\r\n  00,00\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Other]\r\n@=\"default\"\r\n\"Gone\"=-\r\n");
  // Bare LF line ends this time. The second continuation of Blob runs into an empty line, so the
  // value ends there, and SoundVolume after it is 0x64, which is 100.
  Write(dir / "continued.reg", "REGEDIT4\n" + key + "\n\"PicPos\"=dword:00000002\n\"Blob\"=hex:00,01,\\\n 02,03,\\\n\n" +
                                   "\"SoundVolume\"=dword:00000064\n");
}

// --- resource modules ------------------------------------------------------------

void Modules(const fs::path& dir) {
  // The two entries DZQ 7 differ only in language. The others cover a numeric type (10 is RCDATA),
  // a resource with a name in place of a number, and one with no data at all.
  const std::vector<res::ModuleResource> resources = {
      {u"DZQ", 5, 0, gfx::EncodePng(Bands(false))},
      {u"DZQ", 7, 1033, {1, 2, 3, 4}},
      {u"DZQ", 7, 1031, {5, 6}},
      {uint16_t(10), 201, 0, {'e', 'f', 'f', 'e', 'c', 't'}},
      {u"DZQ", u"NAMED", 0, {9, 9, 9}},
      {u"OTHER", 1, 0, {}},
  };
  // Both modules hold the same resources, so they differ only in the header format around them.
  for (auto [name, format] : {std::pair{"pe32.dll", res::PeFormat::kPe32}, std::pair{"pe32plus.dll", res::PeFormat::kPe32Plus}}) {
    const res::WriteResult written = res::WriteResourceModule(resources, format);
    if (!written.error.empty()) {
      std::fprintf(stderr, "fuzz_seeds: %s\n", written.error.c_str());
      g_ok = false;
    }
    Write(dir / name, written.bytes);
  }
}

// --- effects ---------------------------------------------------------------------

// An effect seed the compiler refuses would reach its error paths only: each
// must compile, with the files the target lets its inputs include.
std::string CommonEffectFile() { return kCommonEffectText; }

void Effect(const fs::path& path, const std::string& text) {
  gfx::EffectDesc desc;
  std::string error;
  // Static, so the common file's text is copied once and not for each seed.
  static const std::string common = CommonEffectFile();
  // The file name serves as the effect's name, so that a message tells which seed was refused. The
  // text is passed again as the include source because id 1 stands for the input itself.
  if (!gfx::ParseEffect(text, path.filename().string(), &desc, &error, fuzzfx::Includes(common, text))) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
    g_ok = false;
  }
  Write(path, text);
}

void Effects(const fs::path& dir) {
  // The smallest seed: one parameter and one pass with a fragment program and no vertex program.
  Effect(dir / "plain.fx",
         "float Strength = 0.5;\n"
         "technique Main { pass { fragment { void main() { dp_Color = vec4(Strength); } } } }\n");
  Effect(dir / "full.fx",
         "// every construct once\n"
         "float4 Tint = {1, 0.5, 0.25, 1};\n"
         "float2 Offsets[4];\n"
         "float3 Light;\n"
         "float4x4 Turn;\n"
         "texture Picture { MinFilter = Linear; MagFilter = Point; MipFilter = None; AddressU = Clamp; AddressV = Mirror; }\n"
         "texture Background;\n"
         "code { float Wave(float x) { return sin(x * 6.2831853); } }\n"
         "/* two techniques,\n   the first with two passes */\n"
         "technique Main {\n"
         "  pass Base {\n"
         "    AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; CullMode = None;\n"
         "    ZFunc = LessEqual; ColorWriteEnable = 0x7; AlphaRef = 128;\n"
         "    vertex { void main() { gl_Position = dp_FixedPosition() * Turn; v_TexCoord0 = a_TexCoord0; } }\n"
         "    fragment { void main() { dp_Color = texture(Picture, v_TexCoord0) * Tint * Wave(Offsets[1].x); } }\n"
         "  }\n"
         "  pass Glow { blendop = max; fragment { void main() { dp_Color = texture(Background, v_TexCoord0) * v_Diffuse; } } }\n"
         "}\n"
         "technique MainFX { pass P0 { ZEnable = false; fragment { void main() { dp_Color = vec4(Light, 1.0); } } } }\n");
  // Id 60000 is kCommonId, and Scale and MaskWeight come from there. PairOf is in file 2,
  // PairWeight in file 3, which 2 includes, and DeepOf in file 5, reached through 4. A name
  // changed in effect_includes.h makes this seed fail to compile.
  Effect(dir / "includes.fx",
         "// the common file, a pair that include each other, a chain\n"
         "texture Picture;\n"
         "include 60000;\n"
         "include 2;\n"
         "include 4;\n"
         "technique Main { pass { fragment { void main() {\n"
         "  dp_Color = texture(Picture, v_TexCoord0) * Scale * MaskWeight(v_TexCoord0) * PairOf(DeepOf(PairWeight));\n"
         "} } } }\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  // The name gives the folder, so it must match the part of the fuzz target's name after fuzz_. A
  // new corpus needs a line here and a function that takes its folder.
  const std::pair<const char*, void (*)(const fs::path&)> corpora[] = {
      {"picture", Pictures}, {"xmesh", Meshes}, {"settings", Settings}, {"pe_module", Modules}, {"effect", Effects}};
  for (const auto& [name, make] : corpora) {
    std::error_code ec;
    const fs::path dir = root / (std::string(name) + "_seeds");
    // A folder that already exists is no error. When one cannot be made, `ec` keeps this from
    // throwing and the writes into it fail and report instead. Old files under other names stay in
    // the folder.
    fs::create_directories(dir, ec);
    make(dir);
  }
  return g_ok ? 0 : 1;
}
