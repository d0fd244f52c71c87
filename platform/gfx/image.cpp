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
  out->format = Format::Unknown;
  if (IsDds(bytes)) {
    // The reader checks the project's caps; tighter limits are checked here,
    // from the header, before it allocates.
    if (bytes.size() >= 20 && !limits.Admit(LittleEndian32(&bytes[16]), LittleEndian32(&bytes[12]))) {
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
  // stb_image holds its own RGBA copy (and, for some files, the stored
  // samples beside it) until ours is made.
  if (w <= 0 || h <= 0 || !limits.Admit(uint64_t(w), uint64_t(h), uint64_t(w) * uint64_t(h) * 8)) {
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

namespace {

// One row of RGBA pixels in a texture format.
void ConvertRow(const uint8_t* rgba, uint32_t n, Format format, uint8_t* out) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* s = rgba + size_t(i) * 4;
    switch (format) {
      case Format::A8R8G8B8:
      case Format::X8R8G8B8: {
        uint8_t* o = out + size_t(i) * 4;
        o[0] = s[2];
        o[1] = s[1];
        o[2] = s[0];
        o[3] = format == Format::A8R8G8B8 ? s[3] : 255;
        break;
      }
      case Format::A8: out[i] = s[3]; break;
      case Format::V8U8:
        out[size_t(i) * 2] = s[0] ^ 0x80;
        out[size_t(i) * 2 + 1] = s[1] ^ 0x80;
        break;
      case Format::V16U16: {
        uint8_t* o = out + size_t(i) * 4;
        o[0] = 0;
        o[1] = s[0] ^ 0x80;
        o[2] = 0;
        o[3] = s[1] ^ 0x80;
        break;
      }
      default: break;
    }
  }
}

// Tent-filter weights in fixed point: for every output sample a run of
// (source index, weight) pairs whose weights sum to exactly kOne, so a plain
// colour stays exactly that colour.
constexpr int kWeightBits = 14;
constexpr uint32_t kOne = 1u << kWeightBits;

struct Taps {
  std::vector<uint32_t> first;  // per output sample, then one past the last
  std::vector<uint32_t> index;
  std::vector<uint32_t> weight;
};

Taps MakeTaps(uint32_t src, uint32_t dst, bool point) {
  Taps t;
  t.first.reserve(size_t(dst) + 1);
  const double scale = double(src) / double(dst);
  const double radius = std::max(1.0, scale);
  std::vector<std::pair<uint32_t, double>> raw;
  for (uint32_t x = 0; x < dst; ++x) {
    t.first.push_back(uint32_t(t.index.size()));
    const double c = (x + 0.5) * scale - 0.5;
    raw.clear();
    if (point) {
      const long i = std::lround(std::floor((x + 0.5) * scale));
      raw.push_back({uint32_t(std::clamp<long>(i, 0, long(src) - 1)), 1.0});
    } else {
      const long lo = long(std::floor(c - radius)) + 1, hi = long(std::ceil(c + radius)) - 1;
      for (long i = lo; i <= hi; ++i) {
        const double wt = 1.0 - std::fabs(double(i) - c) / radius;
        if (wt > 0) raw.push_back({uint32_t(std::clamp<long>(i, 0, long(src) - 1)), wt});
      }
      if (raw.empty()) raw.push_back({uint32_t(std::clamp<long>(std::lround(c), 0, long(src) - 1)), 1.0});
    }
    double sum = 0;
    for (const auto& r : raw) sum += r.second;
    uint32_t total = 0;
    const size_t begin = t.index.size();
    size_t largest = begin;
    for (const auto& [i, wt] : raw) {
      const uint32_t q = uint32_t(std::lround(wt / sum * kOne));
      if (t.index.size() == begin || q > t.weight[largest]) largest = t.index.size();
      t.index.push_back(i);
      t.weight.push_back(q);
      total += q;
    }
    // Rounding leaves the sum a little off; the largest weight takes it.
    t.weight[largest] += kOne - total;
  }
  t.first.push_back(uint32_t(t.index.size()));
  return t;
}

// The filtered picture, one output row at a time: each row is the vertical
// tent over the source rows (kept with 8 bits of fraction), then the
// horizontal tent over that. `sink(y, rgba)` takes each row; a sink that
// returns false ends the resize.
template <class Sink>
void ResizeRows(const Pixels& src, uint32_t width, uint32_t height, bool point, Sink&& sink) {
  const Taps tx = MakeTaps(src.width, width, point), ty = MakeTaps(src.height, height, point);
  const size_t srcRow = size_t(src.width) * 4;
  std::vector<uint32_t> acc(srcRow);
  std::vector<uint16_t> column(srcRow);
  std::vector<uint8_t> out(size_t(width) * 4);
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    for (uint32_t k = ty.first[y]; k < ty.first[y + 1]; ++k) {
      const uint8_t* row = &src.rgba[size_t(ty.index[k]) * srcRow];
      const uint32_t w = ty.weight[k];
      for (size_t i = 0; i < srcRow; ++i) acc[i] += w * row[i];
    }
    // At most 255 << 14: 255 << 8 after the shift.
    for (size_t i = 0; i < srcRow; ++i) column[i] = uint16_t((acc[i] + (1u << 5)) >> 6);
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (uint32_t k = tx.first[x]; k < tx.first[x + 1]; ++k) {
        const uint16_t* p = &column[size_t(tx.index[k]) * 4];
        const uint32_t w = tx.weight[k];
        for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
      }
      for (int c = 0; c < 4; ++c) out[size_t(x) * 4 + c] = uint8_t(std::min<uint32_t>((sum[c] + (1u << 21)) >> 22, 255));
    }
    if (!sink(y, out.data())) return;
  }
}

// Calls sink(y, rgba) with every row of the picture at the new size.
template <class Sink>
void ForEachResizedRow(const Pixels& src, uint32_t width, uint32_t height, TextureFilter filter, Sink&& sink) {
  const bool empty = src.width == 0 || src.height == 0;
  if (empty || filter == TextureFilter::None || (src.width == width && src.height == height)) {
    // The picture in the top-left corner, transparent black around it.
    std::vector<uint8_t> row(size_t(width) * 4, 0);
    const uint32_t w = empty ? 0 : std::min(width, src.width), h = empty ? 0 : std::min(height, src.height);
    for (uint32_t y = 0; y < height; ++y) {
      if (y < h) {
        std::memcpy(row.data(), &src.rgba[size_t(y) * src.width * 4], size_t(w) * 4);
      } else if (y == h) {
        std::fill(row.begin(), row.end(), 0);
      }
      if (!sink(y, row.data())) return;
    }
    return;
  }
  ResizeRows(src, width, height, filter == TextureFilter::Point, sink);
}

}  // namespace

std::vector<uint8_t> PixelsToFormat(const Pixels& p, Format format) {
  std::vector<uint8_t> out(size_t(p.width) * p.height * BytesPerPixel(format));
  if (!out.empty())
    for (uint32_t y = 0; y < p.height; ++y)
      ConvertRow(&p.rgba[size_t(y) * p.width * 4], p.width, format,
                 &out[size_t(y) * p.width * BytesPerPixel(format)]);
  return out;
}

Pixels ResizePixels(const Pixels& src, uint32_t width, uint32_t height, TextureFilter filter) {
  Pixels out;
  out.width = width;
  out.height = height;
  out.rgba.assign(size_t(width) * height * 4, 0);
  if (width == 0 || height == 0) return out;
  ForEachResizedRow(src, width, height, filter, [&](uint32_t y, const uint8_t* row) {
    std::memcpy(&out.rgba[size_t(y) * width * 4], row, size_t(width) * 4);
    return true;
  });
  return out;
}

bool ResizeToFormat(const Pixels& src, uint32_t width, uint32_t height, TextureFilter filter, Format format,
                    uint8_t* out, size_t pitch, const std::function<bool()>& cancelled) {
  if (!out || width == 0 || height == 0) return true;
  bool ended = false;
  ForEachResizedRow(src, width, height, filter, [&](uint32_t y, const uint8_t* row) {
    ConvertRow(row, width, format, out + y * pitch);
    ended = y % DecodeLimits::kRowsPerCancelCheck == 0 && cancelled && cancelled();
    return !ended;
  });
  return !ended;
}

uint64_t ResizeScratchBytes(uint32_t srcWidth, uint32_t srcHeight, uint32_t width, uint32_t height) {
  // The accumulator and column rows of the source width, the output row,
  // and the taps of both axes (at most about two per sample of the larger
  // side, eight bytes each, and the run starts).
  const uint64_t rows = uint64_t(srcWidth) * 24 + uint64_t(width) * 4;
  const uint64_t taps = (uint64_t(srcWidth) + srcHeight + width + height) * 24;
  return rows + taps + 4096;
}

}  // namespace gfx
