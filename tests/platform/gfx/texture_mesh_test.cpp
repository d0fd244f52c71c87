// Textures from picture files and .x meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gfx/dds.h"
#include "platform/gfx/image.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/mesh_loader.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/texture_loader.h"

using namespace gfx;

namespace {

// A one-colour picture makes the expected value of each texel known without working out where the
// loader placed or filtered it. The four bytes go in as R, G, B, A, which is the order of
// Pixels::rgba and not that of a packed Color.
Pixels Solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Pixels p;
  p.width = w;
  p.height = h;
  for (uint32_t i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
  return p;
}

// Reads one texel of a four-byte format. Rows are stepped by Pitch() and not by width times four,
// since a texture row may be longer than its texels. On a little-endian machine the bytes B, G, R,
// A come out as 0xAARRGGBB, so opaque red reads 0xFFFF0000.
Color Texel(const Texture& t, uint32_t x, uint32_t y) {
  uint32_t c;
  std::memcpy(&c, t.Data().data() + size_t(y) * t.Pitch() + x * 4, 4);
  return c;
}

// With no size given, 100 x 60 becomes the next powers of two, 128 x 64. Without a filter the
// picture keeps its size in the top left corner and the rest stays transparent black; with
// Triangle it is stretched over the whole texture, so the far corner is red too.
TEST(TextureLoader, DefaultSizeRoundsUpAndFilterDecidesThePlacement) {
  RecordingDevice dev;
  std::vector<uint8_t> png = EncodePng(Solid(100, 60, 255, 0, 0, 255));
  ASSERT_FALSE(png.empty());
  struct Case {
    ImageFilter filter;
    Color farCorner;  // texel (127, 63)
  };
  for (Case c : {Case{ImageFilter::None, 0x00000000}, Case{ImageFilter::Triangle, 0xFFFF0000}}) {
    TextureLoadOptions o;
    o.filter = c.filter;
    LoadedTexture t = CreateTextureFromMemory(dev, png, o);
    ASSERT_TRUE(t) << t.error;
    EXPECT_EQ(t.info.width, 100u);
    EXPECT_EQ(t.info.height, 60u);
    EXPECT_EQ(t.texture->Width(), 128u);
    EXPECT_EQ(t.texture->Height(), 64u);
    EXPECT_EQ(t.texture->Levels(), 1u) << "one mip level means none";
    EXPECT_EQ(t.texture->GetFormat(), Format::A8R8G8B8);
    EXPECT_EQ(Texel(*t.texture, 0, 0), 0xFFFF0000u);
    // The last texel of the source picture: red in both cases, because even the unfiltered copy
    // reaches this far.
    EXPECT_EQ(Texel(*t.texture, 99, 59), 0xFFFF0000u);
    EXPECT_EQ(Texel(*t.texture, 127, 63), c.farCorner);
  }
}

TEST(TextureLoader, FullMipChainAndExplicitSize) {
  RecordingDevice dev;
  std::vector<uint8_t> png = EncodePng(Solid(100, 60, 0, 0, 255, 255));
  TextureLoadOptions o;
  // Zero asks for the whole chain: 64, 32, 16, 8, 4, 2 and 1 along the longer side make the seven
  // levels expected below. The info still reports the file's own width, not the requested one.
  o.mipLevels = 0;
  o.width = 64;
  o.height = 32;
  LoadedTexture t = CreateTextureFromMemory(dev, png, o);
  ASSERT_TRUE(t);
  EXPECT_EQ(t.texture->Width(), 64u);
  EXPECT_EQ(t.texture->Levels(), 7u);
  EXPECT_EQ(t.info.width, 100u);
}

TEST(TextureLoader, BrokenFilesAreRefused) {
  RecordingDevice dev;
  std::vector<uint8_t> png = EncodePng(Solid(8, 8, 1, 2, 3, 255));
  // The PNG signature and the IHDR chunk take 8 + 25 = 33 bytes, so a cut at 40 leaves a whole
  // header and breaks off inside the next chunk.
  std::vector<uint8_t> truncated(png.begin(), png.begin() + 40);
  std::vector<uint8_t> noise(64, 0x5A);
  std::vector<uint8_t> ddsHeaderOnly = {'D', 'D', 'S', ' ', 124, 0, 0, 0};
  for (const auto& bytes : {truncated, noise, ddsHeaderOnly, std::vector<uint8_t>{}}) {
    LoadedTexture t = CreateTextureFromMemory(dev, bytes);
    EXPECT_FALSE(t);
    EXPECT_FALSE(t.error.empty());
  }
  // A valid PNG header claiming 16384 x 16384: refused before decoding.
  std::vector<uint8_t> huge = png;
  // PNG stores its numbers big-endian, so these bytes are 0x4000 = 16384. The width sits at byte
  // 16, after the 8-byte signature and the chunk's length and type, and the height follows at 20.
  const uint8_t side[4] = {0, 0, 0x40, 0};
  std::memcpy(&huge[16], side, 4);
  std::memcpy(&huge[20], side, 4);
  LoadedTexture h = CreateTextureFromMemory(dev, huge);
  EXPECT_FALSE(h);
  LoadedTexture missing = CreateTextureFromFile(dev, "/nonexistent/picture.png");
  EXPECT_FALSE(missing);
  // On Linux a directory can be opened for reading and only the read fails, so a successful open
  // does not yet mean there is a file to decode.
  LoadedTexture dir = CreateTextureFromFile(dev, "/tmp");
  EXPECT_FALSE(dir) << "a directory is not a picture";
}

// A DDS file: magic, 124-byte header, pixel format, then data.
std::vector<uint8_t> Dds(uint32_t w, uint32_t h, uint32_t pfFlags, const char* fourCC, uint32_t bits,
                         const uint32_t masks[4], const std::vector<uint8_t>& data) {
  // Everything starts at zero, so a header field not written below reads as 0. The 128 bytes are
  // the magic and the header; the data follows directly.
  std::vector<uint8_t> f(128 + data.size(), 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  std::memcpy(&f[0], "DDS ", 4);
  put(4, 124);
  put(8, 0x1007);
  // Height comes before width in a DDS header, the reverse of this function's parameters.
  put(12, h);
  put(16, w);
  // The pixel format is a structure inside the header with its own size, 32, in front. Its flags,
  // fourCC, bit count and four masks follow at 80, 84, 88 and 92.
  put(76, 32);
  put(80, pfFlags);
  // Exactly four bytes are copied and no terminator is needed, so a caller may pass a plain
  // char[4] holding a number.
  if (fourCC) std::memcpy(&f[84], fourCC, 4);
  put(88, bits);
  for (int i = 0; i < 4; ++i) put(92 + 4 * size_t(i), masks ? masks[i] : 0);
  std::copy(data.begin(), data.end(), f.begin() + 128);
  return f;
}

// The tent filter in floating point over the whole picture, as the resize
// once was: the 8-bit, row-at-a-time resize must agree with it.
Pixels ReferenceTent(const Pixels& src, uint32_t width, uint32_t height) {
  // For each target position, lists the source positions it draws on with their weights. Columns
  // and rows are worked out separately, because the filter is the product of the two.
  auto weights = [](uint32_t from, uint32_t to) {
    std::vector<std::vector<std::pair<uint32_t, double>>> taps(to);
    // When shrinking, the tent widens with the scale so that no source texel is skipped: 37 to 16
    // gives a radius of 2.3125. When enlarging it stays at 1, which is plain linear interpolation
    // between two neighbours.
    const double scale = double(from) / double(to), radius = std::max(1.0, scale);
    for (uint32_t x = 0; x < to; ++x) {
      // Texel centres are lined up, not corners. For 37 to 64 the scale is 0.578125, so target 0
      // falls at about -0.211 in the source. Its taps are -1 with weight 0.211 and 0 with weight
      // 0.789.
      const double c = (x + 0.5) * scale - 0.5;
      double sum = 0;
      for (long i = long(std::floor(c - radius)) + 1; i <= long(std::ceil(c + radius)) - 1; ++i) {
        const double w = 1.0 - std::fabs(double(i) - c) / radius;
        if (w <= 0) continue;
        // Taps beyond the picture repeat its edge texel. In the example above both taps land on
        // source 0, so one index may be listed twice.
        taps[x].push_back({uint32_t(std::clamp<long>(i, 0, long(from) - 1)), w});
        sum += w;
      }
      // The weights must add up to 1, or a plain colour would come out brighter or darker.
      for (auto& t : taps[x]) t.second /= sum;
    }
    return taps;
  };
  const auto tx = weights(src.width, width), ty = weights(src.height, height);
  Pixels out;
  out.width = width;
  out.height = height;
  out.rgba.resize(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) {
        // The sum stays in floating point over both directions and is rounded once at the end, so
        // the reference carries no rounding from an intermediate row.
        double v = 0;
        for (auto [j, wy] : ty[y])
          for (auto [i, wx] : tx[x]) v += wy * wx * src.rgba[(size_t(j) * src.width + i) * 4 + c];
        out.rgba[(size_t(y) * width + x) * 4 + c] = uint8_t(std::clamp(std::lround(v), 0l, 255l));
      }
  return out;
}

TEST(ResizePixels, EightBitRowsAgreeWithTheFloatFilterAndFormatsMatch) {
  Pixels noise;
  noise.width = 37;
  noise.height = 23;
  // A fixed seed makes the noise the same on each run. The unsigned arithmetic wraps by
  // definition, and the byte is taken from bits 16 to 23.
  uint32_t state = 12345;
  for (uint32_t i = 0; i < 37 * 23 * 4; ++i) {
    state = state * 214013 + 2531011;
    noise.rgba.push_back(uint8_t(state >> 16));
  }
  struct Size {
    uint32_t w, h;
  };
  // The sizes cover enlarging, shrinking, shrinking one side while enlarging the other (5 x 40),
  // collapsing to a single texel, and leaving the width unchanged (37 x 64).
  for (Size size : {Size{64, 32}, Size{16, 8}, Size{5, 40}, Size{1, 1}, Size{37, 64}}) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    const Pixels got = ResizePixels(noise, size.w, size.h, TextureFilter::Linear);
    const Pixels want = ReferenceTent(noise, size.w, size.h);
    int worst = 0;
    for (size_t i = 0; i < got.rgba.size(); ++i) worst = std::max(worst, std::abs(int(got.rgba[i]) - int(want.rgba[i])));
    // One step of difference per channel is allowed for the rounding of 8-bit rows.
    EXPECT_LE(worst, 1);
    // A plain colour stays exactly that colour.
    const Pixels plain = ResizePixels(Solid(37, 23, 201, 3, 255, 17), size.w, size.h, TextureFilter::Linear);
    // Packed here as R, G, B, A: 201, 3, 255, 17 are C9, 03, FF, 11. This is not the A, R, G, B
    // order that Texel and At return.
    for (size_t i = 0; i < plain.rgba.size(); i += 4)
      ASSERT_EQ(Color(plain.rgba[i] << 24 | plain.rgba[i + 1] << 16 | plain.rgba[i + 2] << 8 | plain.rgba[i + 3]),
                0xC903FF11u);
    // Straight into a texture format, byte for byte what converting the
    // resized picture gives, for every filter and format.
    for (TextureFilter filter : {TextureFilter::None, TextureFilter::Point, TextureFilter::Linear})
      for (Format format : {Format::A8R8G8B8, Format::X8R8G8B8, Format::A8, Format::V8U8, Format::V16U16}) {
        const std::vector<uint8_t> converted = PixelsToFormat(ResizePixels(noise, size.w, size.h, filter), format);
        // The buffer is filled with 0xEE and not zero, so that a zero byte the direct path forgets
        // to write shows up as a difference. The pitch passed below is the bare row size, without
        // padding.
        std::vector<uint8_t> direct(converted.size(), 0xEE);
        ResizeToFormat(noise, size.w, size.h, filter, format, direct.data(), size_t(size.w) * BytesPerPixel(format));
        EXPECT_EQ(direct, converted) << int(filter) << " " << int(format);
      }
  }
  // Point takes the nearest texel exactly.
  const Pixels doubled = ResizePixels(noise, 74, 46, TextureFilter::Point);
  // 74 x 46 is exactly twice the source, so each source texel becomes a 2 x 2 block and halving
  // the coordinates finds it again: (73, 45) comes from (36, 22).
  for (uint32_t y = 0; y < 46; ++y)
    for (uint32_t x = 0; x < 74; ++x)
      ASSERT_EQ(std::memcmp(&doubled.rgba[(size_t(y) * 74 + x) * 4], &noise.rgba[(size_t(y / 2) * 37 + x / 2) * 4], 4), 0);
}

TEST(Dds, Dxt1BlockDecodesToKnownTexels) {
  // Colour 0 = pure red (0xF800), colour 1 = pure blue (0x001F); rows use
  // indices 0, 1, 2, 3 (four-colour mode because colour 0 > colour 1).
  std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  DecodedImage img;
  std::string err;
  ASSERT_TRUE(DecodeDds(Dds(4, 4, 0x4, "DXT1", 0, nullptr, block), &img, &err)) << err;
  EXPECT_EQ(img.pixels.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(img.pixels.At(3, 1), 0xFF0000FFu);
  // Index 2 is two thirds colour 0 and one third colour 1: 255 x 2/3 = 170 = 0xAA of red and 85 =
  // 0x55 of blue. Index 3, in the row below, swaps the shares.
  EXPECT_EQ(img.pixels.At(2, 2), 0xFFAA0055u);
  EXPECT_EQ(img.pixels.At(1, 3), 0xFF5500AAu);

  // Three-colour mode (colour 0 <= colour 1): index 3 is transparent black.
  std::vector<uint8_t> punch = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(DecodeDds(Dds(4, 4, 0x4, "DXT1", 0, nullptr, punch), &img, &err));
  EXPECT_EQ(img.pixels.At(0, 0), 0x00000000u);

  // A 2x2 picture still takes one whole block.
  ASSERT_TRUE(DecodeDds(Dds(2, 2, 0x4, "DXT1", 0, nullptr, block), &img, &err));
  EXPECT_EQ(img.pixels.width, 2u);
  // Texel (1, 1) lies in the block's second row, where the index is 1, so blue shows that the
  // picture is the top left part of the block.
  EXPECT_EQ(img.pixels.At(1, 1), 0xFF0000FFu);
}

TEST(Dds, UncompressedAndDxt5) {
  const uint32_t argb[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  std::vector<uint8_t> px = {0x30, 0x20, 0x10, 0x80};  // B, G, R, A
  DecodedImage img;
  std::string err;
  ASSERT_TRUE(DecodeDds(Dds(1, 1, 0x41, nullptr, 32, argb, px), &img, &err)) << err;
  EXPECT_EQ(img.pixels.At(0, 0), 0x80102030u);
  EXPECT_TRUE(img.hasAlpha);
  // The same four data bytes are read again without an alpha mask. The 0x80 is then ignored, the
  // texel becomes opaque, and the picture reports no alpha.
  const uint32_t xrgb[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  ASSERT_TRUE(DecodeDds(Dds(1, 1, 0x40, nullptr, 32, xrgb, px), &img, &err));
  EXPECT_EQ(img.pixels.At(0, 0), 0xFF102030u);
  EXPECT_FALSE(img.hasAlpha);
  // DXT5: alpha 0 = 255, alpha 1 = 0, every texel index 1; colour all red.
  std::vector<uint8_t> dxt5 = {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24,
                               0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  ASSERT_TRUE(DecodeDds(Dds(4, 4, 0x4, "DXT5", 0, nullptr, dxt5), &img, &err)) << err;
  // The red survives although the alpha is 0: colour and alpha are decoded independently and the
  // colour is not multiplied by the alpha.
  EXPECT_EQ(img.pixels.At(0, 0), 0x00FF0000u);
  EXPECT_EQ(img.pixels.At(3, 3), 0x00FF0000u);
}

TEST(Dds, DamagedHeadersAreRefused) {
  std::vector<uint8_t> block(8, 0);
  DecodedImage img;
  std::string err;
  EXPECT_FALSE(DecodeDds(Dds(8, 8, 0x4, "DXT1", 0, nullptr, block), &img, &err)) << "4 blocks needed, 1 given";
  EXPECT_FALSE(DecodeDds(Dds(0, 4, 0x4, "DXT1", 0, nullptr, block), &img, &err));
  // 100000 x 100000 is 10,000,000,000, which does not fit 32 bits, so a size computed in 32-bit
  // arithmetic would wrap to a smaller number.
  EXPECT_FALSE(DecodeDds(Dds(100000, 100000, 0x4, "DXT1", 0, nullptr, block), &img, &err));
  EXPECT_FALSE(DecodeDds(Dds(16384, 16384, 0x4, "DXT1", 0, nullptr, block), &img, &err)) << "too many pixels";
  EXPECT_FALSE(DecodeDds(Dds(4, 4, 0x4, "DX10", 0, nullptr, block), &img, &err));
  EXPECT_FALSE(DecodeDds(Dds(4, 4, 0x40, nullptr, 16, nullptr, block), &img, &err));
}

TEST(TextureLoader, DdsThroughTheLoaderAndA8Format) {
  RecordingDevice dev;
  std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  TextureLoadOptions o;
  // Only the alpha channel is kept in this format. The first texel of the block is opaque red, so
  // the byte expected is 255 whatever its colour.
  o.format = Format::A8;
  LoadedTexture t = CreateTextureFromMemory(dev, Dds(4, 4, 0x4, "DXT1", 0, nullptr, block), o);
  ASSERT_TRUE(t) << t.error;
  EXPECT_EQ(t.texture->GetFormat(), Format::A8);
  EXPECT_EQ(t.texture->Data()[0], 255);
}

TEST(TextureLoader, SignedBumpDdsKeepsItsFormat) {
  // du 0.5 and dv -0.5 in each layout a bump file is stored in.
  const uint32_t v16Masks[4] = {0xFFFF, 0xFFFF0000u, 0, 0}, v8Masks[4] = {0xFF, 0xFF00, 0, 0};
  // Little-endian pairs: 0x4000 is 16384 and 0xC000 is -16384 as signed 16-bit values, about half
  // of the range each way. The 8-bit layout below holds 64 and -64.
  const std::vector<uint8_t> v16 = {0x00, 0x40, 0x00, 0xC0, 0x00, 0x40, 0x00, 0xC0};
  const std::vector<uint8_t> v8 = {0x40, 0xC0, 0x40, 0xC0};
  // Here the fourCC field carries the number 64 instead of four letters, and the loader has to
  // take it for V16U16.
  const char fourCC64[4] = {64, 0, 0, 0};
  const struct {
    std::vector<uint8_t> file;
    Format format;
  } cases[] = {{Dds(2, 1, 0x80000, nullptr, 32, v16Masks, v16), Format::V16U16},
               {Dds(2, 1, 0x4, fourCC64, 0, nullptr, v16), Format::V16U16},
               {Dds(2, 1, 0x80000, nullptr, 16, v8Masks, v8), Format::V8U8}};
  for (const auto& c : cases) {
    RecordingDevice dev;
    TextureLoadOptions o;
    // The file's own size is requested, so the values checked below are the stored ones and not
    // filtered ones.
    o.width = 2;
    o.height = 1;
    LoadedTexture t = CreateTextureFromMemory(dev, c.file, o);
    ASSERT_TRUE(t) << t.error;
    EXPECT_EQ(t.info.format, c.format);
    ASSERT_EQ(t.texture->GetFormat(), c.format);
    const std::vector<uint8_t>& d = t.texture->Data();
    if (c.format == Format::V16U16) {
      // The two bytes are joined as an int, and the cast to 16 bits brings back the sign: 0xC000
      // would otherwise read 49152.
      EXPECT_EQ(int16_t(d[0] | d[1] << 8), 16384);
      EXPECT_EQ(int16_t(d[2] | d[3] << 8), -16384);
    } else {
      EXPECT_EQ(int8_t(d[0]), 64);
      EXPECT_EQ(int8_t(d[1]), -64);
    }
  }
  DecodedImage img;
  std::string err;
  // 4 x 4 texels of 32 bits need 64 bytes, and v16 holds 8.
  EXPECT_FALSE(DecodeDds(Dds(4, 4, 0x80000, nullptr, 32, v16Masks, v16), &img, &err)) << "truncated";
}

// Two triangles share the edge between vertices 1 and 2. No face uses the fifth vertex, which lies
// far away at (9, 9, 9) so that it would visibly shift the centre and radius if it were kept. It
// still needs its own texture coordinates, because their count has to match the vertex count.
const char* kQuadX = R"(xof 0303txt 0032
Mesh Quad {
 5;
 0.0;0.0;0.0;,
 0.0;1.0;0.0;,
 1.0;0.0;0.0;,
 1.0;1.0;0.0;,
 9.0;9.0;9.0;;
 2;
 3;0,1,2;,
 3;2,1,3;;
 MeshTextureCoords {
  5;
  0.0;1.0;,
  0.0;0.0;,
  1.0;1.0;,
  1.0;0.0;,
  0.5;0.5;;
 }
}
)";

// Returns a view and not a copy, so the string must outlive it. A temporary string is fine only
// within the call that uses the view.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(MeshLoader, TextQuad) {
  XMesh m;
  std::string err;
  std::string text = kQuadX;
  ASSERT_TRUE(LoadXMesh(Bytes(text), &m, &err)) << err;
  ASSERT_EQ(m.vertices.size(), 4u) << "the unreferenced vertex is dropped";
  EXPECT_EQ(m.FaceCount(), 2u);
  EXPECT_EQ(m.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3})) << "the file's winding is kept";
  EXPECT_EQ(m.vertices[1].position, math::Vec3(0, 1, 0));
  EXPECT_EQ(m.vertices[1].u, 0.0f);
  EXPECT_EQ(m.vertices[1].v, 0.0f);
  // The v coordinates are the file's own: vertex 0 has 1 and vertex 1 has 0, so they are not
  // flipped on the way.
  EXPECT_EQ(m.vertices[0].v, 1.0f);
  // The file gives no normals, so they come from the faces. For the first one, (0,1,0) x (1,0,0) =
  // (0,0,-1).
  for (auto& v : m.vertices) EXPECT_EQ(v.normal, math::Vec3(0, 0, -1)) << "clockwise faces look down -z";
  EXPECT_NEAR(m.centre.x, 0.5f, 1e-6);
  EXPECT_NEAR(m.centre.y, 0.5f, 1e-6);
  EXPECT_NEAR(m.centre.z, 0.0f, 1e-6);
  // The four kept corners span a unit square, so the radius is half its diagonal, about 0.707.
  EXPECT_NEAR(m.radius, std::sqrt(0.5f), 1e-6);

  RecordingDevice dev;
  // The 32 is the size of one vertex in bytes: 4 x 32 = 128 for the vertex buffer. Six 16-bit
  // indices take the 12 bytes of the index buffer.
  MeshGeometry g = CreateMeshGeometry(dev, m, 32);
  ASSERT_TRUE(g.vertices && g.indices);
  EXPECT_EQ(g.vertexCount, 4u);
  EXPECT_EQ(g.faceCount, 2u);
  EXPECT_EQ(g.indices->Length(), 12u);
  EXPECT_EQ(g.vertices->Length(), 128u);
  EXPECT_EQ(g.indices->Index(5), 3u);
}

TEST(MeshLoader, FrameTransformsApply) {
  std::string text = R"(xof 0303txt 0032
Frame Root {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 10.0,0.0,5.0,1.0;; }
 Mesh A {
  3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;;
  1; 3;0,1,2;;
 }
}
)";
  XMesh m;
  std::string err;
  ASSERT_TRUE(LoadXMesh(Bytes(text), &m, &err)) << err;
  ASSERT_EQ(m.vertices.size(), 3u);
  // The translation is the last row of the matrix, (10, 0, 5). Vertex 0 at the origin lands there,
  // and vertex 2 at (1, 0, 0) lands at (11, 0, 5).
  EXPECT_EQ(m.vertices[0].position, math::Vec3(10, 0, 5));
  EXPECT_EQ(m.vertices[2].position, math::Vec3(11, 0, 5));
}

TEST(MeshLoader, BrokenAndOversizedMeshesAreRefused) {
  XMesh m;
  std::string err;
  // The first text ends inside the vertex list, the second has no header, and the third stops in
  // the second of five declared vertices.
  for (std::string bad : {std::string("xof 0303txt 0032\nMesh A { 3; 0.0;0.0;"), std::string("not a mesh at all"),
                          std::string(kQuadX).substr(0, 60)}) {
    EXPECT_FALSE(LoadXMesh(Bytes(bad), &m, &err)) << bad;
    EXPECT_FALSE(err.empty());
  }
  // 65,538 referenced vertices do not fit 16-bit indices.
  const int n = 65538;
  // 65538 is 3 x 21846, so the triangles use up the vertices with none left over to be dropped,
  // and the count stays two above the 65,536 that 16 bits can address.
  std::string big = "xof 0303txt 0032\nMesh Big {\n" + std::to_string(n) + ";\n";
  // Each vertex has its own x, so joining identical vertices cannot bring the count back under the
  // limit.
  for (int i = 0; i < n; ++i) big += std::to_string(i) + ".0;" + std::to_string(i % 3) + ".0;0.0;" + (i + 1 < n ? ",\n" : ";\n");
  big += std::to_string(n / 3) + ";\n";
  for (int f = 0; f < n / 3; ++f)
    big += "3;" + std::to_string(3 * f) + "," + std::to_string(3 * f + 1) + "," + std::to_string(3 * f + 2) +
           (f + 1 < n / 3 ? ";,\n" : ";;\n");
  big += "}\n";
  // The loads above left a message in err; clearing it ensures that the text searched below comes
  // from this load.
  err.clear();
  EXPECT_FALSE(LoadXMesh(Bytes(big), &m, &err));
  EXPECT_NE(err.find("16-bit"), std::string::npos) << err;
}

TEST(Png, WriteAndDecodeRoundTrip) {
  Pixels p = Solid(3, 2, 10, 20, 30, 40);
  // The changed pixel and the unequal sides make a mix-up of rows, columns or pixel order visible,
  // which a plain picture would hide.
  p.rgba[4] = 200;  // pixel (1, 0) red
  std::string path = ::testing::TempDir() + "/gfx_roundtrip.png";
  ASSERT_TRUE(WritePng(path, p));
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  // Must be an int: fgetc returns EOF as a negative value, which a char could confuse with the
  // byte 0xFF.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
  std::fclose(f);
  // Removed before decoding, so that a failed check below does not leave the file behind.
  std::remove(path.c_str());
  DecodedImage img;
  std::string err;
  ASSERT_TRUE(DecodeImage(bytes, &img, &err)) << err;
  EXPECT_EQ(img.pixels.rgba, p.rgba);
  EXPECT_TRUE(img.hasAlpha);
}

}  // namespace

namespace {

TEST(DecodeImage, BmpAndTgaFixtures) {
  // 2x1 24-bit BMP, bottom-up rows: blue then red (B, G, R bytes), padded to 4.
  const std::vector<uint8_t> bmp = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                    40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                    8, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0xFF, 0, 0, 0, 0, 0xFF, 0, 0};
  DecodedImage img;
  std::string err;
  // One row is 2 x 3 = 6 bytes padded to 8, which with the 54 bytes of headers gives the file size
  // of 62. A 24-bit picture has no alpha, so the texels come out opaque.
  ASSERT_TRUE(DecodeImage(bmp, &img, &err)) << err;
  EXPECT_EQ(img.pixels.width, 2u);
  EXPECT_EQ(img.pixels.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(img.pixels.At(1, 0), 0xFFFF0000u);
  EXPECT_FALSE(img.hasAlpha);
  // 1x2 32-bit TGA, top-left origin: green with alpha 0x80, then white.
  const std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 32, 0x28,
                                    0, 0xFF, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(DecodeImage(tga, &img, &err)) << err;
  EXPECT_EQ(img.pixels.height, 2u);
  // The texel bytes are B, G, R, A, so 0, FF, 0, 80 gives 0x8000FF00. With a top-left origin the
  // first row stored is row 0, and no flip is needed.
  EXPECT_EQ(img.pixels.At(0, 0), 0x8000FF00u);
  EXPECT_EQ(img.pixels.At(0, 1), 0xFFFFFFFFu);
  EXPECT_TRUE(img.hasAlpha);
}

}  // namespace
