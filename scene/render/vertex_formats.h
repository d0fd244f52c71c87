#pragma once
// Vertex layouts of the device's fixed formats. Each is named after what it
// holds (P position, Rhw pre-transformed position, N normal, C colour,
// T texture coordinates); colours are packed ARGB in `diffuse`.
#include <cstdint>

#include "platform/gfx/types.h"

namespace DX_V {

// XYZ | DIFFUSE | TEX1: sprites, particles, quad batches.
struct PCT {
  static constexpr gfx::VertexFormat kFVF = gfx::fvf::Xyz | gfx::fvf::Diffuse | gfx::fvf::Tex1;
  float x = 0, y = 0, z = 0;
  uint32_t diffuse = 0;
  float u = 0, v = 0;
};

// XYZ | TEX1: picture quads, the effects' grid.
struct PT {
  static constexpr gfx::VertexFormat kFVF = gfx::fvf::Xyz | gfx::fvf::Tex1;
  float x = 0, y = 0, z = 0;
  float u = 0, v = 0;
};

// XYZ | NORMAL | TEX1: loaded meshes.
struct PNT {
  static constexpr gfx::VertexFormat kFVF = gfx::fvf::Xyz | gfx::fvf::Normal | gfx::fvf::Tex1;
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float u = 0, v = 0;
};

// XYZRHW | DIFFUSE | TEX1: screen quads in pixels.
struct RhwCT {
  static constexpr gfx::VertexFormat kFVF = gfx::fvf::XyzRhw | gfx::fvf::Diffuse | gfx::fvf::Tex1;
  float x = 0, y = 0, z = 0, rhw = 1;
  uint32_t diffuse = 0;
  float u = 0, v = 0;
};

// XYZRHW | DIFFUSE: fade quads.
struct RhwC {
  static constexpr gfx::VertexFormat kFVF = gfx::fvf::XyzRhw | gfx::fvf::Diffuse;
  float x = 0, y = 0, z = 0, rhw = 1;
  uint32_t diffuse = 0;
};

// XYZ | DIFFUSE: border and colour quads.
struct PC {
  static constexpr gfx::VertexFormat kFVF = gfx::fvf::Xyz | gfx::fvf::Diffuse;
  float x = 0, y = 0, z = 0;
  uint32_t diffuse = 0;
};

// XYZ | TEX2: two coordinate sets (lake, glass ball).
struct PTT {
  static constexpr gfx::VertexFormat kFVF = gfx::fvf::Xyz | gfx::fvf::Tex2;
  float x = 0, y = 0, z = 0;
  float u = 0, v = 0;
  float u2 = 0, v2 = 0;
};

// XYZ | NORMAL | DIFFUSE | TEX1: the ripple surface.
struct PNCT {
  static constexpr gfx::VertexFormat kFVF =
      gfx::fvf::Xyz | gfx::fvf::Normal | gfx::fvf::Diffuse | gfx::fvf::Tex1;
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  uint32_t diffuse = 0;
  float u = 0, v = 0;
};

static_assert(sizeof(PCT) == 24);
static_assert(sizeof(PT) == 20);
static_assert(sizeof(PNT) == 32);
static_assert(sizeof(RhwCT) == 28);
static_assert(sizeof(RhwC) == 20);
static_assert(sizeof(PC) == 16);
static_assert(sizeof(PTT) == 28);
static_assert(sizeof(PNCT) == 36);
static_assert(PCT::kFVF == 0x142 && PT::kFVF == 0x102 && PNT::kFVF == 0x112 && RhwCT::kFVF == 0x144 &&
              RhwC::kFVF == 0x44 && PC::kFVF == 0x42);

}  // namespace DX_V
