// Fuzzes the picture decoders (PNG, JPEG, GIF through their libraries, BMP
// and TGA through stb_image, DDS) under limits of 4096 x 4096 and 4 Mpixel,
// so that inputs claiming pictures up to the project's caps do not slow every
// run with their allocation (the caps themselves have unit tests). A picture
// that decodes must be exactly as large as it says and within the limits.
// The same bytes then become a texture charged to a small picture budget
// (what a document's pictures go through): a texture holds exactly its
// bytes of the budget, and nothing once it is gone.
#include <cstdint>
#include <cstdlib>

#include "platform/gfx/image.h"
#include "platform/gfx/picture_budget.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/texture_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  gfx::DecodeLimits limits;
  limits.maxSide = 4096;
  limits.maxPixels = 4u << 20;
  gfx::DecodedImage image;
  std::string error;
  if (!gfx::DecodeImage(bytes, &image, &error, limits)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!limits.Allow(image.pixels.width, image.pixels.height) ||
      image.pixels.rgba.size() != size_t(image.pixels.width) * image.pixels.height * 4)
    std::abort();

  static gfx::RecordingDevice device{64, 64};
  gfx::TextureLoadOptions options;
  options.budget = gfx::PictureBudget::Make(24u << 20);
  // The filters by the input's length: stretched, in the corner, nearest texel.
  static constexpr gfx::ImageFilter kFilters[] = {gfx::ImageFilter::Triangle, gfx::ImageFilter::None,
                                                  gfx::ImageFilter::Point};
  options.filter = kFilters[size % 3];
  gfx::LoadedTexture texture = gfx::CreateTextureFromMemory(device, bytes, options);
  if (texture) {
    const uint64_t held = uint64_t(texture.texture->Width()) * texture.texture->Height() * 4;
    if (options.budget->Used() != held || options.budget->Peak() > options.budget->Limit()) std::abort();
  } else if (texture.error.empty() || options.budget->Used() != 0) {
    std::abort();
  }
  texture.texture.reset();
  if (options.budget->Used() != 0) std::abort();
  device.ClearRecords();  // the device keeps every call otherwise
  return 0;
}
