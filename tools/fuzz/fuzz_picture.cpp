// Fuzzes the picture decoders (PNG, JPEG, GIF through their libraries, BMP
// and TGA through stb_image, DDS) under limits of 4096 x 4096 and 4 Mpixel,
// so that inputs claiming pictures up to the project's caps do not slow every
// run with their allocation (the caps themselves have unit tests). A picture
// that decodes must be exactly as large as it says and within the limits.
#include <cstdint>
#include <cstdlib>

#include "platform/gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfx::DecodeLimits limits;
  limits.maxSide = 4096;
  limits.maxPixels = 4u << 20;
  gfx::DecodedImage image;
  std::string error;
  if (!gfx::DecodeImage(std::span<const uint8_t>(data, size), &image, &error, limits)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!limits.Allow(image.pixels.width, image.pixels.height) ||
      image.pixels.rgba.size() != size_t(image.pixels.width) * image.pixels.height * 4)
    std::abort();
  return 0;
}
