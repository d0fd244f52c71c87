/*
 * Builds a grid of textured vertices and fills it from four corners. Create must succeed before
 * SetCorners has any effect; the triangle count used for drawing lives in the index holder, so
 * primitiveCount stays 0.
 */
#include "scene/render/grid_mesh.h"

#include <algorithm>
#include <cmath>

bool GridMesh::Create(gfx::Device& device, int32_t columns, int32_t rows) {
  columns_ = std::clamp(columns, kMinCells, kMaxCells);
  rows_ = std::clamp(rows, kMinCells, kMaxCells);
  primitiveType = gfx::PrimitiveType::TriangleList;
  primitiveCount = 0;
  // A 2 x 2 grid takes 9 vertices and 8 triangles. At 255 cells a side, 256 x 256 = 65,536
  // vertices just fit 16-bit indices.
  const bool made = vertices.Create(device, (columns_ + 1) * (rows_ + 1)) &&
                    CreateGridIndexBuffer(device, columns_ + 1, rows_ + 1, indices);
  if (!made) {
    vertices.Release();
    indices.Release();
  }
  return made;
}

bool GridMesh::Create(int32_t columns, int32_t rows) {
  gfx::Device* device = CurrentDevice();
  if (!device) {
    vertices.Release();
    indices.Release();
    return false;
  }
  return Create(*device, columns, rows);
}

namespace {
// Exact at both ends, so the corners come out as given.
DX_V::PT Mix(const DX_V::PT& a, const DX_V::PT& b, float t) {
  return {std::lerp(a.x, b.x, t), std::lerp(a.y, b.y, t), std::lerp(a.z, b.z, t), std::lerp(a.u, b.u, t),
          std::lerp(a.v, b.v, t)};
}
}  // namespace

void GridMesh::SetCorners(const DX_V::PT& c0, const DX_V::PT& c1, const DX_V::PT& c2, const DX_V::PT& c3) {
  // The holder is public and could have been replaced by a smaller buffer, so its count is checked
  // before writing.
  if (!vertices.buffer || columns_ <= 0 || rows_ <= 0 || vertices.count < (columns_ + 1) * (rows_ + 1)) return;
  DX_V::PT* p = vertices.Lock();
  if (!p) return;
  for (int32_t i = 0; i <= rows_; ++i) {
    const float ti = float(i) / float(rows_);
    const DX_V::PT left = Mix(c0, c2, ti);
    const DX_V::PT right = Mix(c1, c3, ti);
    for (int32_t j = 0; j <= columns_; ++j) *p++ = Mix(left, right, float(j) / float(columns_));
  }
  vertices.Unlock();
}
