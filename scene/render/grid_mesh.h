#pragma once
// The background effects' grid: (columns + 1) x (rows + 1) textured vertices
// stored row by row, drawn as an indexed triangle list.
#include <cstdint>

#include "platform/gfx/device.h"
#include "scene/render/mesh.h"

class GridMesh : public ZQ_TexturedMesh<DX_V::PT> {
 public:
  // The effects ask for the cells they need (2 x 2 for most); no count
  // below one cell makes a grid, and more than this per side would not fit
  // 16-bit indices.
  static constexpr int32_t kMinCells = 1;
  static constexpr int32_t kMaxCells = 255;

  GridMesh() = default;
  // Buffers shared, counts copied.
  GridMesh(const GridMesh&) = default;

  // Replaces both buffers; columns and rows are kept within
  // kMinCells .. kMaxCells. False when the buffers cannot be made.
  bool Create(gfx::Device& device, int32_t columns, int32_t rows);
  bool Create(int32_t columns, int32_t rows);  // on the current device
  // Bilinear fill from the corners of row 0 / column 0 (c0), row 0 / last
  // column (c1), last row / column 0 (c2) and last row / last column (c3),
  // all five components. Nothing without a vertex buffer.
  void SetCorners(const DX_V::PT& c0, const DX_V::PT& c1, const DX_V::PT& c2, const DX_V::PT& c3);

  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rows_; }

 private:
  int32_t columns_ = 0;
  int32_t rows_ = 0;
};
