#pragma once
// Single quads: a pre-transformed textured quad with its own vertices, its
// two-texture variant, the world-space textured picture quad, coloured
// quads (pre-transformed and in world space), and two small conversions.
#include <cstdint>
#include <memory>

#include "scene/render/mesh.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/resource_cache.h"
#include "scene/render/vertex_formats.h"

// Four pre-transformed, textured vertices (XYZRHW | DIFFUSE | TEX1).
class ScreenQuad : public ZQ_SimpleMesh<DX_V::RhwCT> {
 public:
  ScreenQuad() = default;

  // Holds the texture and makes the four vertices from the corners: z 0,
  // rhw = the corner's z, opaque white, the corner's u and v.
  void SetTexture(TextureRef texture, const QuadVertexSet& corners);
  // The program's own "DZQ" picture of that id, kept at its size; without
  // one the quad has no texture.
  void LoadResourceTexture(const QuadVertexSet& corners, int32_t resourceId = 0);
  // Texture 0, FVF and stream 0; the caller draws the strip.
  void BindForDraw(gfx::Device& device) const;
  // New corners for the four vertices: x, y, z 0, rhw = the corner's z, u
  // and v; each vertex keeps its colour. False without four vertices.
  bool WriteCorners(const QuadVertexSet& corners);

  TextureRef texture;

 protected:
  void BuildVertices(const QuadVertexSet& corners);
};

// A screen quad with a second texture (the lake surface).
class DualTextureQuad : public ScreenQuad {
 public:
  // A square copy of the source, 128 << n a side.
  void MakeSecondTexture(const TextureInfo& source, uint32_t n);

  TextureRef secondTexture;
};

// The world-space textured quad (XYZ | TEX1) of a layer's picture; its owner
// writes positions and texture coordinates.
class TexturedWorldQuad : public ZQ_SimpleMesh<DX_V::PT> {
 public:
  // Four vertices, triangle strip, two triangles.
  bool CreateTexQuadBuffer();

  TextureRef texture;
};

using ScreenColorQuad = ZQ_SimpleMesh<DX_V::RhwC>;
using WorldColorQuad = ZQ_SimpleMesh<DX_V::PC>;

// Pre-transformed coloured quad from the corners (rhw = the corner's z).
bool BuildColorQuad(ScreenColorQuad& quad, const QuadVertexSet& corners, gfx::Color color);
// New corners for a built quad (x, y, z 0, rhw = the corner's z); the
// colours stay. False without four vertices.
bool WriteColorQuadCorners(ScreenColorQuad& quad, const QuadVertexSet& corners);
// Alpha bytes := fraction x 255 (truncated, clamped to 0..1 first): corner 0
// gets a, corner 2 b, corner 1 c, corner 3 d.
void SetQuadAlphas(ScreenColorQuad& quad, float a, float b, float c, float d);
// The alpha byte those give a fraction.
uint32_t AlphaByteOf(float fraction);

struct ColorRect {
  float x = 0, y = 0, width = 0, height = 0;
};
bool CreateColorQuadBuffer(WorldColorQuad& quad);
// (x, y + h), (x, y), (x + w, y + h), (x + w, y), each of the colour.
bool SetColorRect(WorldColorQuad& quad, const ColorRect& rect, gfx::Color color);
// The corners as SetColorRect places them (z 0); every vertex keeps its
// colour. False (nothing changed) without four vertices.
bool WriteRectCorners(WorldColorQuad& quad, const ColorRect& rect);
// Red, green and blue of every vertex; each keeps its alpha.
void SetVertexRgb(WorldColorQuad& quad, gfx::Color color);
// (x, y + h) gets a, (x + w, y + h) b, (x, y) c, (x + w, y) d.
void SetCornerAlphas(WorldColorQuad& quad, float a, float b, float c, float d);

// To the nearest integer in the current rounding mode (ties to even).
int32_t RoundToInt(float value);
