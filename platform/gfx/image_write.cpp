/*
 * Encodes RGBA pixels as PNG through libpng or as JPEG through stb. The two PNG entry points set
 * up a PngSink, for memory or for an open file, and pass it to EncodePngTo, which checks the size
 * and owns the libpng structs. WriteImage then drives the library, which hands its output to the
 * sink piece by piece. A failed encoding comes back as false; EncodePng then empties its buffer
 * and WritePng removes a plain file.
 */
#include "platform/gfx/image_write.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#pragma clang diagnostic ignored "-Wmissing-field-initializers"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace gfx {

namespace {

// The target of one encoding: either `bytes` or `file` is set by the entry point, which keeps
// ownership of it. `bytes` is tested first.
struct PngSink {
  std::vector<uint8_t>* bytes = nullptr;
  std::FILE* file = nullptr;
  bool failed = false;
};

void PngWriteData(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (sink->bytes) {
    sink->bytes->insert(sink->bytes->end(), data, data + size);
  } else if (std::fwrite(data, 1, size, sink->file) != size) {
    // A short write is only noted here. libpng carries on with the remaining rows, and WriteImage
    // turns the flag into a false result at the end.
    sink->failed = true;
  }
}

// Nothing to flush: a vector has no buffer behind it, and fclose in WritePng empties the one of
// stdio.
void PngFlush(png_structp) {}

bool Opaque(const Pixels& p) {
  const size_t n = size_t(p.width) * p.height * 4;
  // Alpha is the fourth byte of each pixel, so the scan looks at 3, 7, 11 and so on, and stops at
  // the first that is not 255.
  for (size_t i = 3; i < n; i += 4)
    if (p.rgba[i] != 0xFF) return false;
  return true;
}

// libpng reports errors by longjmp back here; nothing between owns memory
// but the png structs, which the caller destroys.
bool WriteImage(png_structp png, png_infop info, const Pixels& p, int compression, PngAlpha alpha, PngSink& sink) {
  // Must come before the calls that can fail: an error in them returns here a second time with a
  // non-zero value.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, &sink, PngWriteData, PngFlush);
  const bool opaque = alpha == PngAlpha::DropWhenOpaque && Opaque(p);
  png_set_IHDR(png, info, p.width, p.height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, std::clamp(compression, 0, 9));
  // At the fast level one cheap filter beats trying all five on every row.
  if (compression <= kPngFastCompression) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  // Set after png_write_info, when libpng has taken over the RGB colour type from the header. From
  // then on it takes four bytes per pixel and writes three.
  if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);  // rows keep their fourth byte; it is dropped
  const size_t stride = size_t(p.width) * 4;
  for (uint32_t y = 0; y < p.height; ++y) png_write_row(png, p.rgba.data() + stride * y);
  png_write_end(png, nullptr);
  return !sink.failed;
}

bool EncodePngTo(const Pixels& p, int compression, PngAlpha alpha, PngSink& sink) {
  // Rows are read straight from the vector, so it must hold them all: 2 by 2 pixels need 16 bytes.
  if (p.width == 0 || p.height == 0 || p.rgba.size() < size_t(p.width) * p.height * 4) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  const bool ok = info && WriteImage(png, info, p, compression, alpha, sink);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return ok;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Pixels& pixels, int compression, PngAlpha alpha) {
  std::vector<uint8_t> out;
  PngSink sink;
  sink.bytes = &out;
  if (!EncodePngTo(pixels, compression, alpha, sink)) out.clear();
  return out;
}

bool WritePng(const std::string& path, const Pixels& pixels, int compression, PngAlpha alpha) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  PngSink sink;
  sink.file = f;
  bool ok = EncodePngTo(pixels, compression, alpha, sink);
  // fclose stands first so that it runs after a failed encoding too. Its result counts because
  // buffered bytes may fail to reach the disk only now.
  ok = std::fclose(f) == 0 && ok;
  // A half-written picture goes; a path that is no plain file stays as it was.
  std::error_code ec;
  if (!ok && std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
  return ok;
}

std::vector<uint8_t> EncodeJpeg(const Pixels& pixels, int quality) {
  std::vector<uint8_t> out;
  if (pixels.width == 0 || pixels.height == 0 || pixels.rgba.size() < size_t(pixels.width) * pixels.height * 4)
    return out;
  // The encoder delivers the file in pieces, which the callback appends. With 4 components it
  // steps over each pixel's alpha.
  const int ok = stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        auto* b = static_cast<uint8_t*>(data);
        v->insert(v->end(), b, b + size);
      },
      &out, int(pixels.width), int(pixels.height), 4, pixels.rgba.data(), std::clamp(quality, 1, 100));
  if (!ok) out.clear();
  return out;
}

}  // namespace gfx
