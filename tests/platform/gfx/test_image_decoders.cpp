// The picture decoders: PNG, JPEG and GIF through their libraries, their
// colour handling, the size limits read from the headers, the picture budget
// they are charged to, and damaged files (every cut and many flipped bytes),
// which must fail cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "platform/gfx/image.h"
#include "platform/gfx/image_read.h"
#include "platform/gfx/picture_budget.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/texture_loader.h"

using namespace gfx;

namespace {

// --- writers for the fixtures -------------------------------------------------

struct PngSpec {
  uint32_t width = 2, height = 2;
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  int depth = 8;
  bool interlaced = false;
  std::vector<uint8_t> samples;  // packed rows as the colour type and depth store them
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;
  bool grayKey = false;
  uint16_t grayKeyValue = 0;
};

std::vector<uint8_t> WritePngFile(const PngSpec& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.paletteAlpha.empty()) png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
  if (s.grayKey) {
    png_color_16 key{};
    key.gray = s.grayKeyValue;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const size_t rowBytes = s.samples.size() / s.height;
  std::vector<png_bytep> rows;
  for (uint32_t y = 0; y < s.height; ++y) rows.push_back(const_cast<uint8_t*>(&s.samples[y * rowBytes]));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct JpegSpec {
  int width = 16, height = 8;
  int components = 3;
  J_COLOR_SPACE in = JCS_RGB;
  J_COLOR_SPACE stored = JCS_UNKNOWN;  // JCS_UNKNOWN: libjpeg's default for `in`
  bool progressive = false;
  std::vector<uint8_t> pixel;  // one pixel, repeated
};

std::vector<uint8_t> WriteJpegFile(const JpegSpec& s) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(s.width);
  c.image_height = JDIMENSION(s.height);
  c.input_components = s.components;
  c.in_color_space = s.in;
  jpeg_set_defaults(&c);
  if (s.stored != JCS_UNKNOWN) jpeg_set_colorspace(&c, s.stored);
  jpeg_set_quality(&c, 95, TRUE);
  if (s.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row;
  for (int x = 0; x < s.width; ++x) row.insert(row.end(), s.pixel.begin(), s.pixel.end());
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&c);
  return out;
}

struct GifSpec {
  int screenWidth = 4, screenHeight = 3;
  int left = 0, top = 0, width = 4, height = 3;
  bool interlaced = false;
  bool localMap = false;
  int transparent = -1;
  std::vector<uint8_t> indices;  // width x height
};

std::vector<uint8_t> WriteGifFile(const GifSpec& s) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out,
                              [](GifFileType* g, const GifByteType* data, int n) {
                                auto* v = static_cast<std::vector<uint8_t>*>(g->UserData);
                                v->insert(v->end(), data, data + n);
                                return n;
                              },
                              &error);
  const GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const GifColorType other[4] = {{9, 9, 9}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  ColorMapObject* global = GifMakeMapObject(4, colours);
  ColorMapObject* local = s.localMap ? GifMakeMapObject(4, other) : nullptr;
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, s.screenWidth, s.screenHeight, 8, 0, global);
  if (s.transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = s.transparent;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
  }
  EGifPutImageDesc(gif, s.left, s.top, s.width, s.height, s.interlaced, local);
  // Interlaced rows go out in the file's order.
  std::vector<int> order;
  if (s.interlaced) {
    for (int start : {0, 4, 2, 1})
      for (int y = start; y < s.height; y += start == 0 || start == 4 ? 8 : start == 2 ? 4 : 2) order.push_back(y);
  } else {
    for (int y = 0; y < s.height; ++y) order.push_back(y);
  }
  for (int y : order) EGifPutLine(gif, const_cast<GifPixelType*>(&s.indices[size_t(y) * s.width]), s.width);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  if (local) GifFreeMapObject(local);
  return out;
}

uint32_t Rgba(const DecodedImage& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.pixels.rgba[(size_t(y) * img.pixels.width + x) * 4];
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// --- PNG -------------------------------------------------------------------

TEST(PngDecoder, ColourTypesDepthsAndTransparency) {
  struct Case {
    const char* name;
    PngSpec spec;
    bool hasAlpha;
    uint32_t first, last;  // pixels (0,0) and (w-1,h-1) as RGBA
  };
  PngSpec rgba;
  rgba.samples = {255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 0, 1, 2, 3, 4};
  PngSpec rgb;
  rgb.colorType = PNG_COLOR_TYPE_RGB;
  rgb.samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3};
  PngSpec palette;
  palette.colorType = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{10, 20, 30}, {200, 100, 50}};
  palette.paletteAlpha = {0};  // index 0 transparent, index 1 opaque
  palette.samples = {0, 1, 1, 1};
  PngSpec gray16;
  gray16.colorType = PNG_COLOR_TYPE_GRAY;
  gray16.depth = 16;
  gray16.samples = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x00, 0xFF, 0xFF};
  PngSpec gray2;
  gray2.colorType = PNG_COLOR_TYPE_GRAY;
  gray2.depth = 2;
  gray2.samples = {0b11000000, 0b01100000};  // rows: 3,0 then 1,2
  gray2.grayKey = true;
  gray2.grayKeyValue = 0;
  PngSpec interlaced;
  interlaced.width = 9;
  interlaced.height = 9;
  interlaced.colorType = PNG_COLOR_TYPE_RGB;
  interlaced.interlaced = true;
  for (int i = 0; i < 81; ++i) interlaced.samples.insert(interlaced.samples.end(), {uint8_t(i), uint8_t(2 * i), 7});
  const Case cases[] = {
      {"rgba", rgba, true, 0xFF000080, 0x01020304},
      {"rgb", rgb, false, 0xFF0000FF, 0x010203FF},
      {"palette with transparency", palette, true, 0x0A141E00, 0xC86432FF},
      {"16-bit gray keeps the high byte", gray16, false, 0x121212FF, 0xFFFFFFFF},
      // A transparent grey key makes those pixels clear, but a file without
      // an alpha channel still reports none (the texture drops alpha).
      {"2-bit gray with a key", gray2, false, 0xFFFFFFFF, 0xAAAAAAFF},
      {"Adam7 interlaced", interlaced, false, 0x000007FF, 0x50A007FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = WritePngFile(c.spec);
    DecodedImage img;
    std::string error;
    ASSERT_TRUE(DecodeImage(file, &img, &error)) << error;
    EXPECT_EQ(img.pixels.width, c.spec.width);
    EXPECT_EQ(img.pixels.height, c.spec.height);
    EXPECT_EQ(img.hasAlpha, c.hasAlpha);
    EXPECT_EQ(Rgba(img, 0, 0), c.first);
    EXPECT_EQ(Rgba(img, c.spec.width - 1, c.spec.height - 1), c.last);
  }
  // The key: value 0 of the 2-bit picture is transparent.
  DecodedImage img;
  std::string error;
  ASSERT_TRUE(DecodeImage(WritePngFile(gray2), &img, &error));
  EXPECT_EQ(Rgba(img, 1, 0), 0x00000000u);
  // Every interlaced pixel lands where it belongs.
  ASSERT_TRUE(DecodeImage(WritePngFile(interlaced), &img, &error));
  for (uint32_t i = 0; i < 81; ++i) EXPECT_EQ(Rgba(img, i % 9, i / 9), (i << 24) | ((2 * i) << 16) | 0x07FF) << i;
}

// --- JPEG ------------------------------------------------------------------

TEST(JpegDecoder, ColourSpacesAndProgressiveFiles) {
  struct Case {
    const char* name;
    JpegSpec spec;
    uint32_t expected;  // RGBA of every pixel, within the codec's error
  };
  JpegSpec rgb;
  rgb.pixel = {200, 40, 90};
  JpegSpec progressive = rgb;
  progressive.progressive = true;
  JpegSpec gray;
  gray.components = 1;
  gray.in = JCS_GRAYSCALE;
  gray.pixel = {77};
  // Adobe CMYK stores inverted inks: each channel is scaled by K.
  JpegSpec cmyk;
  cmyk.components = 4;
  cmyk.in = JCS_CMYK;
  cmyk.pixel = {255, 0, 255, 128};
  JpegSpec ycck = cmyk;
  ycck.stored = JCS_YCCK;
  const Case cases[] = {
      {"baseline YCbCr", rgb, 0xC8285AFF},
      {"progressive", progressive, 0xC8285AFF},
      {"grayscale", gray, 0x4D4D4DFF},
      {"Adobe CMYK", cmyk, 0x800080FF},
      {"YCCK", ycck, 0x800080FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = WriteJpegFile(c.spec);
    DecodedImage img;
    std::string error;
    ASSERT_TRUE(DecodeImage(file, &img, &error)) << error;
    EXPECT_EQ(img.pixels.width, 16u);
    EXPECT_EQ(img.pixels.height, 8u);
    EXPECT_FALSE(img.hasAlpha);
    for (uint32_t y : {0u, 7u})
      for (uint32_t x : {0u, 15u}) EXPECT_TRUE(Near(Rgba(img, x, y), c.expected, 3)) << std::hex << Rgba(img, x, y);
  }
}

size_t FindMarker(const std::vector<uint8_t>& j, uint8_t marker, size_t from = 2) {
  for (size_t i = from; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == marker) return i;
  return 0;
}

// A Huffman table claiming 2 x 255 codes once made the previous decoder
// write past its tables; libjpeg-turbo refuses it.
TEST(JpegDecoder, AHuffmanTableOfMoreThan256SymbolsIsRefused) {
  JpegSpec spec;
  spec.pixel = {0x90, 0x90, 0x90};
  std::vector<uint8_t> j = WriteJpegFile(spec);
  const size_t dht = FindMarker(j, 0xC4);
  ASSERT_NE(dht, 0u);
  // Marker, length, class/id, then the 16 counts.
  j[dht + 5 + 14] = 255;
  j[dht + 5 + 15] = 255;
  DecodedImage img;
  std::string error;
  EXPECT_FALSE(DecodeImage(j, &img, &error));
  EXPECT_NE(error.find("Huffman"), std::string::npos) << error;
}

TEST(JpegDecoder, AFileOfEndlessScansIsRefused) {
  JpegSpec spec;
  spec.pixel = {10, 20, 30};
  spec.progressive = true;
  const std::vector<uint8_t> j = WriteJpegFile(spec);
  // Repeat the last scan (SOS up to EOI) until there are far more scans than
  // any encoder writes; each copy costs a pass over the picture.
  size_t lastSos = 0;
  for (size_t at = FindMarker(j, 0xDA); at != 0; at = FindMarker(j, 0xDA, at + 2)) lastSos = at;
  ASSERT_NE(lastSos, 0u);
  const std::vector<uint8_t> scan(j.begin() + long(lastSos), j.end() - 2);
  std::vector<uint8_t> many(j.begin(), j.end() - 2);
  for (int i = 0; i < kMaxJpegScans; ++i) many.insert(many.end(), scan.begin(), scan.end());
  many.insert(many.end(), {0xFF, 0xD9});
  DecodedImage img;
  std::string error;
  EXPECT_FALSE(DecodeImage(many, &img, &error));
  EXPECT_NE(error.find("scans"), std::string::npos) << error;
}

// --- GIF -------------------------------------------------------------------

TEST(GifDecoder, FirstFrameOnItsScreenWithTransparency) {
  GifSpec plain;
  plain.indices = {1, 2, 3, 0, 0, 1, 2, 3, 3, 2, 1, 0};
  DecodedImage img;
  std::string error;
  ASSERT_TRUE(DecodeImage(WriteGifFile(plain), &img, &error)) << error;
  EXPECT_EQ(img.pixels.width, 4u);
  EXPECT_EQ(img.pixels.height, 3u);
  EXPECT_FALSE(img.hasAlpha);
  EXPECT_EQ(Rgba(img, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(Rgba(img, 3, 0), 0x000000FFu);
  EXPECT_EQ(Rgba(img, 3, 1), 0x0000FFFFu);

  // A 2x2 frame at (1, 1) of a 4x3 screen, with its own colours and index 0
  // transparent: the rest of the screen is clear.
  GifSpec framed;
  framed.left = 1;
  framed.top = 1;
  framed.width = 2;
  framed.height = 2;
  framed.localMap = true;
  framed.transparent = 0;
  framed.indices = {1, 0, 2, 3};
  ASSERT_TRUE(DecodeImage(WriteGifFile(framed), &img, &error)) << error;
  EXPECT_EQ(img.pixels.width, 4u);
  EXPECT_TRUE(img.hasAlpha);
  EXPECT_EQ(Rgba(img, 0, 0), 0x00000000u);
  EXPECT_EQ(Rgba(img, 1, 1), 0x0A141EFFu);
  EXPECT_EQ(Rgba(img, 2, 1), 0x00000000u) << "the transparent index";
  EXPECT_EQ(Rgba(img, 1, 2), 0x28323CFFu);
  EXPECT_EQ(Rgba(img, 2, 2), 0x46505AFFu);

  GifSpec interlaced;
  interlaced.screenWidth = interlaced.width = 1;
  interlaced.screenHeight = interlaced.height = 11;
  interlaced.interlaced = true;
  for (int y = 0; y < 11; ++y) interlaced.indices.push_back(uint8_t(y % 4));
  ASSERT_TRUE(DecodeImage(WriteGifFile(interlaced), &img, &error)) << error;
  const uint32_t colour[4] = {0x000000FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF};
  for (uint32_t y = 0; y < 11; ++y) EXPECT_EQ(Rgba(img, 0, y), colour[y % 4]) << y;
}

// --- limits and damage --------------------------------------------------------

TEST(DecodeImage, ClaimedSizesBeyondTheLimitsAreRefusedFromTheHeader) {
  DecodeLimits small;
  small.maxPixels = 15;  // 4x3 fits, 16x8 does not
  GifSpec gif;
  gif.indices.assign(12, 1);
  JpegSpec jpeg;
  jpeg.pixel = {1, 2, 3};
  PngSpec png;
  png.width = 16;
  png.height = 8;
  png.colorType = PNG_COLOR_TYPE_GRAY;
  png.samples.assign(128, 9);
  // A 16x8 24-bit BMP: rows of 48 bytes, bottom-up.
  std::vector<uint8_t> bmp(54 + 48 * 8, 0x40);
  const uint32_t header[13] = {uint32_t(bmp.size()), 0, 54, 40, 16, 8, 1u | 24u << 16, 0, 48 * 8, 2835, 2835, 0, 0};
  bmp[0] = 'B';
  bmp[1] = 'M';
  std::memcpy(&bmp[2], header, sizeof header);
  DecodedImage img;
  std::string error;
  EXPECT_TRUE(DecodeImage(WriteGifFile(gif), &img, &error, small)) << error;
  for (const auto& file : {WriteJpegFile(jpeg), WritePngFile(png), bmp}) {
    ASSERT_TRUE(DecodeImage(file, &img, &error)) << error;
    EXPECT_EQ(img.pixels.width, 16u);
    error.clear();
    EXPECT_FALSE(DecodeImage(file, &img, &error, small));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
  }

  // Small files that claim huge pictures, against the project's caps.
  std::vector<uint8_t> hugeJpeg = WriteJpegFile(jpeg);
  const size_t sof = FindMarker(hugeJpeg, 0xC0);
  ASSERT_NE(sof, 0u);
  hugeJpeg[sof + 5] = 0x40;  // height 16384
  hugeJpeg[sof + 6] = 0x00;
  hugeJpeg[sof + 7] = 0x40;  // width 16384
  hugeJpeg[sof + 8] = 0x00;
  std::vector<uint8_t> hugeGif = WriteGifFile(gif);
  hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xFF;  // a 65535 x 65535 screen
  std::vector<uint8_t> hugePng = WritePngFile(png);
  const uint8_t side[4] = {0, 0, 0x40, 0};  // 16384, big-endian
  std::memcpy(&hugePng[16], side, 4);
  std::memcpy(&hugePng[20], side, 4);
  const uint32_t crc = uint32_t(crc32(0, &hugePng[12], 17));  // IHDR's type and data
  const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
  std::memcpy(&hugePng[29], crcBytes, 4);
  for (const auto& file : {hugeJpeg, hugeGif, hugePng}) {
    error.clear();
    EXPECT_FALSE(DecodeImage(file, &img, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
  }
}

// Cuts at every length and flipped bytes across each format: every result
// is a picture or an error, never a crash or a leak (the sanitizer build
// checks both).
TEST(DecodeImage, DamagedFilesFailCleanly) {
  PngSpec png;
  png.width = png.height = 9;
  png.colorType = PNG_COLOR_TYPE_RGB;
  png.interlaced = true;
  png.samples.assign(9 * 9 * 3, 0x55);
  JpegSpec jpeg;
  jpeg.pixel = {9, 99, 199};
  jpeg.progressive = true;
  GifSpec gif;
  gif.indices = {1, 2, 3, 0, 0, 1, 2, 3, 3, 2, 1, 0};
  gif.interlaced = true;
  gif.transparent = 2;
  const std::vector<std::vector<uint8_t>> files = {WritePngFile(png), WriteJpegFile(jpeg), WriteGifFile(gif)};
  int decoded = 0, refused = 0;
  for (const auto& file : files) {
    for (size_t cut = 0; cut < file.size(); ++cut) {
      const std::vector<uint8_t> part(file.begin(), file.begin() + long(cut));
      DecodedImage img;
      std::string error;
      (DecodeImage(part, &img, &error) ? decoded : refused)++;
    }
    for (size_t at = 0; at < file.size(); ++at) {
      for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01)}) {
        std::vector<uint8_t> bad = file;
        bad[at] ^= flip;
        DecodedImage img;
        std::string error;
        if (DecodeImage(bad, &img, &error)) {
          ++decoded;
          EXPECT_EQ(img.pixels.rgba.size(), size_t(img.pixels.width) * img.pixels.height * 4);
        } else {
          ++refused;
          EXPECT_FALSE(error.empty());
        }
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(decoded, 0);
}

}  // namespace

// --- the picture budget ---------------------------------------------------------

TEST(PictureBudget, ATextureHoldsItsBytesUntilItGoes) {
  RecordingDevice device;
  auto budget = PictureBudget::Make(64u << 20);
  PngSpec png;
  png.width = 100;
  png.height = 60;
  png.colorType = PNG_COLOR_TYPE_GRAY;
  png.samples.assign(100 * 60, 7);
  TextureLoadOptions options;
  options.budget = budget;
  LoadedTexture t = CreateTextureFromMemory(device, WritePngFile(png), options);
  ASSERT_TRUE(t) << t.error;
  const uint64_t textureBytes = 128 * 64 * 4;
  EXPECT_EQ(budget->Used(), textureBytes) << "the picture and the scratch went, the texture stays";
  EXPECT_GE(budget->Peak(), textureBytes + 100 * 60 * 4) << "while decoding, both were held";
  LoadedTexture copy = t;
  t.texture.reset();
  EXPECT_EQ(budget->Used(), textureBytes);
  copy.texture.reset();
  EXPECT_EQ(budget->Used(), 0u);
}

TEST(PictureBudget, APictureThatDoesNotFitIsRefusedFromItsHeader) {
  RecordingDevice device;
  JpegSpec spec;
  spec.pixel = {10, 20, 30};
  std::vector<uint8_t> jpeg = WriteJpegFile(spec);
  const size_t sof = FindMarker(jpeg, 0xC0);
  ASSERT_NE(sof, 0u);
  jpeg[sof + 5] = 0x08;  // 2048 x 2048: 16 MiB of pixels, 16 MiB of texture
  jpeg[sof + 6] = 0x00;
  jpeg[sof + 7] = 0x08;
  jpeg[sof + 8] = 0x00;
  auto budget = PictureBudget::Make(24u << 20);
  TextureLoadOptions options;
  options.budget = budget;
  LoadedTexture t = CreateTextureFromMemory(device, jpeg, options);
  EXPECT_FALSE(t);
  EXPECT_NE(t.error.find("24 MiB"), std::string::npos) << t.error;
  EXPECT_EQ(budget->Refusals(), 1u);
  EXPECT_EQ(budget->Peak(), 0u) << "nothing was held: refused before decoding";
  // Without a budget only the per-picture caps apply.
  EXPECT_TRUE(CreateTextureFromMemory(device, jpeg)) << "damaged data decodes as far as it goes";
  // A texture no device makes (here 512 MiB) is refused before decoding too.
  TextureLoadOptions huge;
  huge.width = 16384;
  huge.height = 8192;
  huge.budget = PictureBudget::Make(1ull << 40);
  LoadedTexture tall = CreateTextureFromMemory(device, jpeg, huge);
  EXPECT_FALSE(tall);
  EXPECT_NE(tall.error.find("16384x8192 texture"), std::string::npos) << tall.error;
  EXPECT_EQ(huge.budget->Peak(), 0u);
}

// A progressive JPEG keeps every coefficient while it decodes: the same
// picture costs that much more, block by block.
TEST(PictureBudget, ProgressiveJpegCoefficientsAreCounted) {
  RecordingDevice device;
  JpegSpec spec;
  spec.width = 256;
  spec.height = 256;
  spec.pixel = {200, 100, 50};
  std::vector<uint64_t> peaks;
  for (bool progressive : {false, true}) {
    spec.progressive = progressive;
    auto budget = PictureBudget::Make();
    TextureLoadOptions options;
    options.budget = budget;
    ASSERT_TRUE(CreateTextureFromMemory(device, WriteJpegFile(spec), options));
    peaks.push_back(budget->Peak());
  }
  // Luma at 2 x 2 sampling: 32 x 32 blocks; each chroma 16 x 16; 128 bytes a block.
  EXPECT_EQ(peaks[1] - peaks[0], (32u * 32u + 2u * 16u * 16u) * 128u);
  // A budget the baseline file just fits refuses the progressive one.
  for (bool progressive : {false, true}) {
    spec.progressive = progressive;
    TextureLoadOptions options;
    options.budget = PictureBudget::Make(peaks[0]);
    EXPECT_EQ(bool(CreateTextureFromMemory(device, WriteJpegFile(spec), options)), !progressive);
  }
}

// A decoding that is called off ends at the next question, before the
// picture is done: every decoder of long pictures and the resize ask.
TEST(DecodeImage, CancelledDecodingEndsAtTheNextQuestion) {
  JpegSpec jpeg;
  jpeg.width = 8;
  jpeg.height = 300;
  jpeg.pixel = {1, 2, 3};
  PngSpec png;
  png.width = 3;
  png.height = 300;
  png.colorType = PNG_COLOR_TYPE_GRAY;
  png.samples.assign(900, 5);
  PngSpec interlaced = png;
  interlaced.interlaced = true;
  JpegSpec progressive = jpeg;  // its scans are all read before the first row
  progressive.progressive = true;
  GifSpec gif;
  gif.screenWidth = gif.width = 2;
  gif.screenHeight = gif.height = 300;
  gif.indices.assign(600, 1);
  for (const auto& file : {WriteJpegFile(jpeg), WriteJpegFile(progressive), WritePngFile(png), WritePngFile(interlaced),
                           WriteGifFile(gif)}) {
    int asked = 0;
    DecodeLimits limits;
    limits.cancelled = [&] { return ++asked == 2; };
    DecodedImage img;
    std::string error;
    EXPECT_FALSE(DecodeImage(file, &img, &error, limits));
    EXPECT_NE(error.find("called off"), std::string::npos) << error;
    EXPECT_EQ(asked, 2) << "it ends at once";
    asked = -1000;
    EXPECT_TRUE(DecodeImage(file, &img, &error, limits)) << "a question is only a question";
  }
  // The texture loader passes it to the decoder and to the resize.
  RecordingDevice device;
  TextureLoadOptions options;
  options.width = 16;
  options.height = 512;
  options.budget = PictureBudget::Make();
  int asked = 0;
  options.cancelled = [&] { return ++asked > 5; };  // the decoder asks 5 times, the resize then ends it
  LoadedTexture t = CreateTextureFromMemory(device, WritePngFile(png), options);
  EXPECT_FALSE(t);
  EXPECT_NE(t.error.find("called off"), std::string::npos) << t.error;
  EXPECT_EQ(asked, 6);
  EXPECT_EQ(options.budget->Used(), 0u);
}
