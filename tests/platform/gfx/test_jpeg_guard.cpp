// JPEG data with a Huffman table of more than 256 symbols is refused before
// the decoder, which would write past its tables; sound JPEGs still decode.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/image.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/jpeg_guard.h"

namespace {

std::vector<uint8_t> Jpeg(uint32_t w, uint32_t h) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  p.rgba.assign(size_t(w) * h * 4, 0x90);
  return gfx::EncodeJpeg(p, 90);
}

size_t FirstDht(const std::vector<uint8_t>& j) {
  for (size_t i = 2; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xC4) return i;
  return 0;
}

TEST(JpegGuard, SoundPicturesPassAndDecode) {
  const std::vector<uint8_t> j = Jpeg(8, 4);
  EXPECT_TRUE(gfx::JpegHuffmanTablesFit(j));
  gfx::DecodedImage image;
  std::string error;
  EXPECT_TRUE(gfx::DecodeImage(j, &image, &error)) << error;
  EXPECT_EQ(image.pixels.width, 8u);
  const std::vector<uint8_t> notJpeg = {0x89, 'P', 'N', 'G', 0xFF, 0xC4, 0xFF, 0xFF};
  EXPECT_TRUE(gfx::JpegHuffmanTablesFit(notJpeg));
}

TEST(JpegGuard, ATableOfMoreThan256SymbolsIsRefused) {
  std::vector<uint8_t> j = Jpeg(8, 4);
  const size_t dht = FirstDht(j);
  ASSERT_NE(dht, 0u);
  // Marker, length, class/id, then the 16 counts: claim 2 x 255 codes.
  j[dht + 5 + 14] = 255;
  j[dht + 5 + 15] = 255;
  EXPECT_FALSE(gfx::JpegHuffmanTablesFit(j));
  gfx::DecodedImage image;
  std::string error;
  EXPECT_FALSE(gfx::DecodeImage(j, &image, &error));
  EXPECT_NE(error.find("Huffman"), std::string::npos) << error;
}

TEST(JpegGuard, TableBytesInsideOtherSegmentsAreNotTables) {
  std::vector<uint8_t> j = Jpeg(8, 4);
  // An APP1 segment right after SOI whose payload looks like a huge table.
  std::vector<uint8_t> app = {0xFF, 0xE1, 0x00, 0x17, 0xFF, 0xC4, 0x00, 0x13, 0x00};
  for (int i = 0; i < 16; ++i) app.push_back(0xFF);
  j.insert(j.begin() + 2, app.begin(), app.end());
  EXPECT_TRUE(gfx::JpegHuffmanTablesFit(j));
  gfx::DecodedImage image;
  std::string error;
  EXPECT_TRUE(gfx::DecodeImage(j, &image, &error)) << error;
}

}  // namespace
