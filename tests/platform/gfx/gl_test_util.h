#pragma once
// Helpers of the GL pixel tests: a headless device on a tiny back buffer and
// the vertex layouts the tests draw.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gl_device.h"

namespace gfx_test {

struct RhwColor {
  float x, y, z, rhw;
  uint32_t color;
};
struct RhwColorTex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
struct XyzColor {
  float x, y, z;
  uint32_t color;
};
struct XyzTex {
  float x, y, z, u, v;
};

// A headless device; a test fails loudly when no GL context can be made.
inline std::unique_ptr<gfx::GlDevice> MakeDevice(uint32_t w, uint32_t h) {
  std::string error;
  auto d = gfx::GlDevice::CreateHeadless(w, h, &error);
  EXPECT_TRUE(d) << "no headless GL context: " << error;
  return d;
}

template <class V>
std::shared_ptr<gfx::VertexBuffer> MakeBuffer(gfx::Device& d, const std::vector<V>& v, gfx::VertexFormat f) {
  auto vb = d.CreateVertexBuffer(uint32_t(v.size() * sizeof(V)), gfx::UsageWriteOnly, f);
  void* p = vb->Lock(0, 0);
  std::memcpy(p, v.data(), v.size() * sizeof(V));
  vb->Unlock();
  return vb;
}

// Pre-transformed rectangle as a strip in the layer's corner order:
// left-bottom, left-top, right-bottom, right-top (clockwise on screen).
inline std::vector<RhwColorTex> RhwQuad(float x0, float y0, float x1, float y1, uint32_t color) {
  return {{x0, y1, 0.5f, 1, color, 0, 1},
          {x0, y0, 0.5f, 1, color, 0, 0},
          {x1, y1, 0.5f, 1, color, 1, 1},
          {x1, y0, 0.5f, 1, color, 1, 0}};
}

inline void DrawStrip(gfx::Device& d, const std::shared_ptr<gfx::VertexBuffer>& vb, gfx::VertexFormat f,
                      uint32_t stride, uint32_t triangles = 2) {
  d.SetFVF(f);
  d.SetStreamSource(0, vb, 0, stride);
  d.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, triangles);
}

// A texture of four 2x2 blocks: red top-left, green top-right, blue
// bottom-left, white bottom-right.
inline std::shared_ptr<gfx::Texture> CornerTexture(gfx::Device& d) {
  auto t = d.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  gfx::LockedRect r = t->LockRect(0);
  auto* px = static_cast<uint32_t*>(r.bits);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint32_t c = y < 2 ? (x < 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
      px[y * (r.pitch / 4) + x] = c;
    }
  t->UnlockRect(0);
  return t;
}

constexpr gfx::VertexFormat kRhwColorTex = gfx::fvf::XyzRhw | gfx::fvf::Diffuse | gfx::fvf::Tex1;
constexpr gfx::VertexFormat kRhwColor = gfx::fvf::XyzRhw | gfx::fvf::Diffuse;
constexpr gfx::VertexFormat kXyzColor = gfx::fvf::Xyz | gfx::fvf::Diffuse;
constexpr gfx::VertexFormat kXyzTex = gfx::fvf::Xyz | gfx::fvf::Tex1;

// Channel difference allowed for blended values (rounding differs by driver).
inline bool Near(gfx::Color a, gfx::Color b, int tol = 2) {
  for (int s = 0; s < 32; s += 8) {
    int x = int((a >> s) & 0xFF), y = int((b >> s) & 0xFF);
    if (std::abs(x - y) > tol) return false;
  }
  return true;
}

}  // namespace gfx_test
