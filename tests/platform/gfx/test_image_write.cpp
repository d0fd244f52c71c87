// Writing pictures: PNG at every compression level reads back exactly, a
// file that cannot be written is not left half-done, JPEG keeps the colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gfx/image.h"
#include "platform/gfx/image_write.h"

namespace {

// Gradients, noise and a transparent band: every row filter has work.
gfx::Pixels Pattern(uint32_t w, uint32_t h) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  // A fixed seed gives the same noise on each run; the product wraps modulo 2^32, and the top byte
  // is taken because the low bits of such a generator repeat quickly.
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &p.rgba[(size_t(y) * w + x) * 4];
      seed = seed * 1664525u + 1013904223u;
      // Both sides must be at least 2, or the divisor here or in the next line is zero.
      px[0] = uint8_t(x * 255 / (w - 1));
      px[1] = uint8_t(y * 255 / (h - 1));
      px[2] = uint8_t(seed >> 24);
      // For 31 rows, h / 4 is 7, so rows 0 to 6 are clear. They keep their colour bytes, so an
      // encoder that blanked hidden colours would fail the exact comparison.
      px[3] = y < h / 4 ? 0 : 255;
    }
  return p;
}

TEST(ImageWrite, PngReadsBackExactlyAtEveryLevel) {
  // With a transparent band, and opaque throughout: that one is written
  // without alpha only when asked.
  const gfx::Pixels p = Pattern(67, 31);
  gfx::Pixels opaque = p;
  for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
  struct Case {
    const gfx::Pixels* picture;
    gfx::PngAlpha mode;
    bool alpha;
  };
  for (const Case& c : {Case{&p, gfx::PngAlpha::DropWhenOpaque, true}, Case{&opaque, gfx::PngAlpha::Keep, true},
                        Case{&opaque, gfx::PngAlpha::DropWhenOpaque, false}}) {
    const gfx::Pixels* picture = c.picture;
    const bool alpha = c.alpha;
    SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
    for (int level : {0, gfx::kPngFastCompression, gfx::kPngDefaultCompression, 9}) {
      const std::vector<uint8_t> png = gfx::EncodePng(*picture, level, c.mode);
      // Byte 25 is the colour type: 8 bytes of signature, 4 of length, 4 of chunk type, 4 each of
      // width and height, 1 of bit depth.
      ASSERT_GT(png.size(), 26u) << level;
      EXPECT_EQ(png[25], alpha ? 6 : 2) << "colour type RGBA or RGB, level " << level;
      gfx::DecodedImage back;
      std::string error;
      ASSERT_TRUE(gfx::DecodeImage(png, &back, &error)) << level << ": " << error;
      EXPECT_EQ(back.hasAlpha, alpha);
      EXPECT_EQ(back.pixels.width, 67u);
      EXPECT_EQ(back.pixels.height, 31u);
      // This holds without stored alpha too, as the decoder must fill in 255 for each pixel.
      EXPECT_EQ(back.pixels.rgba, picture->rgba) << level;
    }
  }
  EXPECT_TRUE(gfx::EncodePng(gfx::Pixels{}).empty());
  gfx::Pixels short_rows = p;
  // 67 x 31 pixels need 8308 bytes.
  short_rows.rgba.resize(100);
  EXPECT_TRUE(gfx::EncodePng(short_rows).empty()) << "fewer bytes than the size claims";
}

TEST(ImageWrite, AFileThatCannotBeWrittenFailsAndLeavesNothing) {
  const std::filesystem::path dir = ::testing::TempDir();
  EXPECT_FALSE(gfx::WritePng((dir / "no_such_folder" / "a.png").string(), Pattern(4, 4)));
  const auto file = dir / "dp_image_write_empty.png";
  // The folder exists here, so only the empty picture can make the write fail.
  EXPECT_FALSE(gfx::WritePng(file.string(), gfx::Pixels{}));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ImageWrite, JpegKeepsTheColour) {
  gfx::Pixels p;
  p.width = 40;
  p.height = 24;
  for (uint32_t i = 0; i < p.width * p.height; ++i) p.rgba.insert(p.rgba.end(), {200, 90, 30, 255});
  const std::vector<uint8_t> jpeg = gfx::EncodeJpeg(p, 90);
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  gfx::DecodedImage back;
  std::string error;
  ASSERT_TRUE(gfx::DecodeImage(jpeg, &back, &error)) << error;
  // These sizes must hold before the pixel lookup below, which indexes with a row of 40.
  ASSERT_EQ(back.pixels.width, 40u);
  ASSERT_EQ(back.pixels.height, 24u);
  // JPEG is lossy, hence the tolerance of 4. The source is one flat colour, so its first pixel
  // stands for the one at (20, 20).
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.pixels.rgba[size_t(20 * 40 + 20) * 4 + c], p.rgba[c], 4) << c;
  EXPECT_TRUE(gfx::EncodeJpeg(gfx::Pixels{}, 90).empty());
}

}  // namespace
