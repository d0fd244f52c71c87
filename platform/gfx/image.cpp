#include "platform/gfx/image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gfx/dds.h"
#include "platform/gfx/image_read.h"

#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace gfx {

namespace {

uint32_t LittleEndian32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool StbFailure(std::string* error) {
  if (error) *error = std::string("cannot decode picture: ") + (stbi_failure_reason() ? stbi_failure_reason() : "?");
  return false;
}

}  // namespace

bool DecodeImage(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error, const DecodeLimits& limits) {
  if (IsDds(bytes)) {
    // The reader checks the project's caps; tighter limits are checked here,
    // from the header, before it allocates.
    if (bytes.size() >= 20 && !limits.Allow(LittleEndian32(&bytes[16]), LittleEndian32(&bytes[12]))) {
      if (error) *error = "cannot decode picture: too large";
      return false;
    }
    return DecodeDds(bytes, out, error);
  }
  if (IsPng(bytes)) return DecodePng(bytes, limits, out, error);
  if (IsJpeg(bytes)) return DecodeJpeg(bytes, limits, out, error);
  if (IsGif(bytes)) return DecodeGif(bytes, limits, out, error);
  // BMP and TGA: small formats, left to stb_image once the header's size
  // has passed the limits.
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF) {
    if (error) *error = "not a picture";
    return false;
  }
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp)) return StbFailure(error);
  if (w <= 0 || h <= 0 || !limits.Allow(uint64_t(w), uint64_t(h))) {
    if (error) *error = "cannot decode picture: too large";
    return false;
  }
  stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp, 4);
  if (!data) return StbFailure(error);
  out->pixels.width = uint32_t(w);
  out->pixels.height = uint32_t(h);
  out->pixels.rgba.assign(data, data + size_t(w) * size_t(h) * 4);
  out->hasAlpha = comp == 2 || comp == 4;
  stbi_image_free(data);
  return true;
}

Pixels FormatToPixels(const uint8_t* data, uint32_t width, uint32_t height, Format format) {
  Pixels p;
  p.width = width;
  p.height = height;
  size_t n = size_t(width) * height;
  p.rgba.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* o = &p.rgba[i * 4];
    switch (format) {
      case Format::A8R8G8B8:
      case Format::X8R8G8B8: {
        const uint8_t* s = data + i * 4;
        o[0] = s[2];
        o[1] = s[1];
        o[2] = s[0];
        o[3] = format == Format::A8R8G8B8 ? s[3] : 255;
        break;
      }
      case Format::A8:
        o[0] = o[1] = o[2] = 0;
        o[3] = data[i];
        break;
      case Format::V8U8:
        o[0] = data[i * 2] ^ 0x80;  // signed to biased
        o[1] = data[i * 2 + 1] ^ 0x80;
        o[2] = o[3] = 255;
        break;
      case Format::V16U16:
        o[0] = data[i * 4 + 1] ^ 0x80;
        o[1] = data[i * 4 + 3] ^ 0x80;
        o[2] = o[3] = 255;
        break;
      default:
        std::memset(o, 0, 4);
        break;
    }
  }
  return p;
}

std::vector<uint8_t> PixelsToFormat(const Pixels& p, Format format) {
  size_t n = size_t(p.width) * p.height;
  std::vector<uint8_t> out(n * BytesPerPixel(format));
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &p.rgba[i * 4];
    switch (format) {
      case Format::A8R8G8B8:
      case Format::X8R8G8B8:
        out[i * 4] = s[2];
        out[i * 4 + 1] = s[1];
        out[i * 4 + 2] = s[0];
        out[i * 4 + 3] = format == Format::A8R8G8B8 ? s[3] : 255;
        break;
      case Format::A8: out[i] = s[3]; break;
      case Format::V8U8:
        out[i * 2] = s[0] ^ 0x80;
        out[i * 2 + 1] = s[1] ^ 0x80;
        break;
      case Format::V16U16:
        out[i * 4] = 0;
        out[i * 4 + 1] = s[0] ^ 0x80;
        out[i * 4 + 2] = 0;
        out[i * 4 + 3] = s[1] ^ 0x80;
        break;
      default: break;
    }
  }
  return out;
}

namespace {

// One axis of a tent-filter resize: weights of source samples per output sample.
struct Tap {
  std::vector<std::pair<uint32_t, float>> w;
};

std::vector<Tap> Taps(uint32_t src, uint32_t dst, bool point) {
  std::vector<Tap> taps(dst);
  double scale = double(src) / double(dst);
  double radius = std::max(1.0, scale);
  for (uint32_t x = 0; x < dst; ++x) {
    double c = (x + 0.5) * scale - 0.5;
    if (point) {
      long i = std::lround(std::floor((x + 0.5) * scale));
      taps[x].w.push_back({uint32_t(std::clamp<long>(i, 0, long(src) - 1)), 1.f});
      continue;
    }
    long lo = long(std::floor(c - radius)) + 1, hi = long(std::ceil(c + radius)) - 1;
    double sum = 0;
    std::vector<std::pair<uint32_t, double>> raw;
    for (long i = lo; i <= hi; ++i) {
      double wt = 1.0 - std::fabs(double(i) - c) / radius;
      if (wt <= 0) continue;
      raw.push_back({uint32_t(std::clamp<long>(i, 0, long(src) - 1)), wt});
      sum += wt;
    }
    if (raw.empty()) raw.push_back({uint32_t(std::clamp<long>(std::lround(c), 0, long(src) - 1)), (sum = 1.0)});
    for (auto& [i, wt] : raw) taps[x].w.push_back({i, float(wt / sum)});
  }
  return taps;
}

}  // namespace

Pixels ResizePixels(const Pixels& src, uint32_t width, uint32_t height, TextureFilter filter) {
  Pixels out;
  out.width = width;
  out.height = height;
  out.rgba.assign(size_t(width) * height * 4, 0);
  if (src.width == 0 || src.height == 0 || width == 0 || height == 0) return out;
  if (filter == TextureFilter::None || (src.width == width && src.height == height)) {
    uint32_t w = std::min(width, src.width), h = std::min(height, src.height);
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(&out.rgba[size_t(y) * width * 4], &src.rgba[size_t(y) * src.width * 4], size_t(w) * 4);
    return out;
  }
  bool point = filter == TextureFilter::Point;
  auto tx = Taps(src.width, width, point), ty = Taps(src.height, height, point);
  std::vector<float> rows(size_t(width) * src.height * 4);
  for (uint32_t y = 0; y < src.height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (auto& [i, wt] : tx[x].w)
        for (int c = 0; c < 4; ++c)
          rows[(size_t(y) * width + x) * 4 + c] += wt * src.rgba[(size_t(y) * src.width + i) * 4 + c];
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) {
        float v = 0;
        for (auto& [i, wt] : ty[y].w) v += wt * rows[(size_t(i) * width + x) * 4 + c];
        out.rgba[(size_t(y) * width + x) * 4 + c] = uint8_t(std::clamp(std::lround(v), 0l, 255l));
      }
  return out;
}

}  // namespace gfx
