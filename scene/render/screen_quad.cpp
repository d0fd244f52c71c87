/*
 * Builds and updates single rectangles drawn as four-vertex triangle strips, in screen pixels or
 * in world space. The building functions create the vertex buffer on the current device and set
 * the primitive count; the writing functions then lock that buffer and change positions, colours
 * or alpha in place. A quad must therefore be built before it is written to, and a writer changes
 * nothing when the four vertices are missing. Corner sets supply the screen positions, and their z
 * travels into the vertex as rhw.
 */
#include "scene/render/screen_quad.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/texture_loader.h"
#include "scene/render/current_device.h"
#include "scene/render/render_surfaces.h"

// --- corner sets -------------------------------------------------------------

void QuadVertexSet::SetRect(float width, float height) { SetCorners(0, 0, width, height); }

// Corner order is bottom left, top left, bottom right, top right, so the strip's triangles 0-1-2
// and 1-2-3 cover the rectangle. Only x and y change; z, u and v stay as they were.
void QuadVertexSet::SetCorners(float left, float top, float right, float bottom) {
  corners[0].x = left, corners[0].y = bottom;
  corners[1].x = left, corners[1].y = top;
  corners[2].x = right, corners[2].y = bottom;
  corners[3].x = right, corners[3].y = top;
}

void QuadVertexSet::SetBackBufferRect() {
  // Needed because SetRect leaves z, u and v alone, and values from earlier use would remain.
  Reset();
  gfx::SurfaceDesc desc = GetBackBufferDesc();
  SetRect(float(desc.width), float(desc.height));
}

void QuadVertexSet::ScaleToBackBuffer(int32_t width, int32_t height) {
  gfx::SurfaceDesc desc = GetBackBufferDesc();
  // With a 1280 wide back buffer and a width of 640, sx is 2 and a corner at x 320 moves to 640. A
  // zero size counts as 1 to avoid dividing by zero.
  float sx = float(desc.width) / float(width == 0 ? 1 : width);
  float sy = float(desc.height) / float(height == 0 ? 1 : height);
  for (QuadCorner& c : corners) {
    c.x *= sx;
    c.y *= sy;
  }
}

// --- textured quads ----------------------------------------------------------

void ScreenQuad::BuildVertices(const QuadVertexSet& corners) {
  gfx::Device* device = CurrentDevice();
  primitiveType = gfx::PrimitiveType::TriangleStrip;
  // Stays 0 until the buffer exists, so a failed build leaves no triangles to draw.
  primitiveCount = 0;
  if (!device || !vertices.Create(*device, 4)) return;
  if (DX_V::RhwCT* v = vertices.Lock()) {
    for (size_t i = 0; i < 4; ++i)
      v[i] = DX_V::RhwCT{corners[i].x, corners[i].y, 0.0f, corners[i].z, 0xFFFFFFFF, corners[i].u, corners[i].v};
    vertices.Unlock();
  }
  primitiveCount = 2;
}

void ScreenQuad::SetTexture(TextureRef t, const QuadVertexSet& corners) {
  texture = std::move(t);
  BuildVertices(corners);
}

void ScreenQuad::LoadResourceTexture(const QuadVertexSet& corners, int32_t resourceId) {
  // Dropped first, so a failed load leaves the quad untextured instead of showing the previous
  // picture. The vertices are built either way.
  texture.reset();
  gfx::Device* device = CurrentDevice();
  auto bytes = ModuleHandle::Program().Find(kDocResourceType, resourceId);
  if (device && bytes) {
    gfx::TextureLoadOptions options;
    options.filter = gfx::ImageFilter::None;
    texture = gfx::CreateTextureFromMemory(*device, *bytes, options).texture;
  }
  BuildVertices(corners);
}

void ScreenQuad::BindForDraw(gfx::Device& device) const {
  device.SetTexture(0, texture);
  BindStream(device);
}

namespace {

// The corners' positions, rhw and (where the vertex has them) texture
// coordinates into the quad's four vertices; their colours stay.
template <class V>
bool WriteQuadCorners(ZQ_SimpleMesh<V>& quad, const QuadVertexSet& corners) {
  // The count is checked before locking, so a quad that was never built is refused without
  // touching its buffer.
  V* v = quad.vertices.count == 4 ? quad.vertices.Lock() : nullptr;
  if (!v) return false;
  for (size_t i = 0; i < 4; ++i) {
    v[i].x = corners[i].x;
    v[i].y = corners[i].y;
    v[i].z = 0.0f;
    v[i].rhw = corners[i].z;
    // Decided at compile time: RhwCT has u and v, RhwC does not, and the same template serves
    // both.
    if constexpr (requires { v[i].u; }) {
      v[i].u = corners[i].u;
      v[i].v = corners[i].v;
    }
  }
  quad.vertices.Unlock();
  return true;
}

}  // namespace

bool ScreenQuad::WriteCorners(const QuadVertexSet& corners) { return WriteQuadCorners(*this, corners); }

void DualTextureQuad::MakeSecondTexture(const TextureInfo& source, uint32_t n) {
  // n = 3 gives 1024 and n = 7 gives 16384; from 8 on the side stays 16384, which also keeps the
  // shift in range.
  uint32_t side = n < 8 ? (128u << n) : 16384u;  // never past the largest texture
  secondTexture = CopyTextureResized(source.texture, side, side, gfx::Format::Unknown);
}

bool TexturedWorldQuad::CreateTexQuadBuffer() {
  gfx::Device* device = CurrentDevice();
  primitiveType = gfx::PrimitiveType::TriangleStrip;
  primitiveCount = 0;
  if (!device || !vertices.Create(*device, 4)) return false;
  primitiveCount = 2;
  return true;
}

// --- coloured quads ----------------------------------------------------------

uint32_t AlphaByteOf(float fraction) {
  // Written as a negated comparison so that NaN also gives 0; converting NaN to an integer would
  // be undefined. Below, 0.5 becomes 127, as 127.5 is truncated.
  if (!(fraction > 0.0f)) return 0;
  return uint32_t(std::min(fraction, 1.0f) * 255.0f);
}

namespace {

template <class V>
void SetAlphas(ZQ_SimpleMesh<V>& quad, float a, float b, float c, float d) {
  V* v = quad.vertices.count == 4 ? quad.vertices.Lock() : nullptr;
  if (!v) return;
  // The arguments run row by row while the vertices run column by column, hence b and c change
  // places.
  const float alpha[4] = {a, c, b, d};  // by vertex: corner 0, 1, 2, 3
  // The mask keeps red, green and blue and replaces the top byte alone.
  for (int i = 0; i < 4; ++i) v[i].diffuse = (v[i].diffuse & 0x00FFFFFFu) | (AlphaByteOf(alpha[i]) << 24);
  quad.vertices.Unlock();
}

template <class V>
bool CreateFour(ZQ_SimpleMesh<V>& quad) {
  gfx::Device* device = CurrentDevice();
  quad.primitiveType = gfx::PrimitiveType::TriangleStrip;
  quad.primitiveCount = 0;
  // The new vertices hold no positions or colours yet; the caller has to write them.
  if (!device || !quad.vertices.Create(*device, 4)) return false;
  quad.primitiveCount = 2;
  return true;
}

}  // namespace

bool BuildColorQuad(ScreenColorQuad& quad, const QuadVertexSet& corners, gfx::Color color) {
  // Makes the buffer again on every call; to move an existing quad, WriteColorQuadCorners reuses
  // the one it has.
  if (!CreateFour(quad)) return false;
  if (DX_V::RhwC* v = quad.vertices.Lock()) {
    for (size_t i = 0; i < 4; ++i) v[i] = DX_V::RhwC{corners[i].x, corners[i].y, 0.0f, corners[i].z, color};
    quad.vertices.Unlock();
  }
  return true;
}

bool WriteColorQuadCorners(ScreenColorQuad& quad, const QuadVertexSet& corners) {
  return WriteQuadCorners(quad, corners);
}

void SetQuadAlphas(ScreenColorQuad& quad, float a, float b, float c, float d) { SetAlphas(quad, a, b, c, d); }

bool CreateColorQuadBuffer(WorldColorQuad& quad) { return CreateFour(quad); }

bool SetColorRect(WorldColorQuad& quad, const ColorRect& r, gfx::Color color) {
  if (!CreateColorQuadBuffer(quad)) return false;
  if (DX_V::PC* v = quad.vertices.Lock()) {
    // Same strip order as the screen quads, with y + height taking the place of bottom.
    v[0] = {r.x, r.y + r.height, 0.0f, color};
    v[1] = {r.x, r.y, 0.0f, color};
    v[2] = {r.x + r.width, r.y + r.height, 0.0f, color};
    v[3] = {r.x + r.width, r.y, 0.0f, color};
    quad.vertices.Unlock();
  }
  return true;
}

bool WriteRectCorners(WorldColorQuad& quad, const ColorRect& r) {
  return quad.SetQuadPositions({r.x, r.y + r.height, 0.0f}, {r.x, r.y, 0.0f}, {r.x + r.width, r.y + r.height, 0.0f},
                               {r.x + r.width, r.y, 0.0f});
}

void SetVertexRgb(WorldColorQuad& quad, gfx::Color color) {
  DX_V::PC* v = quad.vertices.count == 4 ? quad.vertices.Lock() : nullptr;
  if (!v) return;
  // The counterpart of SetAlphas: the top byte is kept, so a recolour does not disturb a fade in
  // progress.
  for (int i = 0; i < 4; ++i) v[i].diffuse = (v[i].diffuse & 0xFF000000u) | (color & 0x00FFFFFFu);
  quad.vertices.Unlock();
}

void SetCornerAlphas(WorldColorQuad& quad, float a, float b, float c, float d) { SetAlphas(quad, a, b, c, d); }

// 2.5 gives 2 and 3.5 gives 4 in the default rounding mode.
int32_t RoundToInt(float value) { return static_cast<int32_t>(std::lrint(value)); }
