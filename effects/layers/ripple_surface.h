#pragma once
// RippleSurface: the water of the water-ring layer. A grid of cells, each a
// height and a vertical velocity, on which random drops start rings that
// spread, reflect at the border and die away. Each step relaxes the grid
// four times and rewrites a lit triangle strip (one vertex per cell) whose
// texture coordinates follow the view ray refracted through the surface,
// so the picture beneath shows displaced by the waves.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/math.h"
#include "scene/render/mesh.h"
#include "scene/render/vertex_formats.h"

struct RippleCell {
  float height = 0.0f;
  float velocity = 0.0f;
};

// One entry per cosine i / 256 between view ray and normal: the refracted
// ray is b x (a x normal + view); colour is black with an alpha that
// fades as the view grows steep.
struct RefractionEntry {
  float a = 0.0f;
  float b = 0.0f;
  uint32_t colour = 0;
};
using RefractionTable = std::array<RefractionEntry, 256>;

struct RippleGridSize {
  uint32_t columns = 0;
  uint32_t rows = 0;
};

class RippleSurface {
 public:
  // 16-bit indices address at most this many vertices.
  static constexpr uint32_t kMaxCells = 65536;
  // Bounds that keep hostile settings sound: the row count before the cap
  // leaves at least kMinSide columns after it.
  static constexpr double kMaxResolution = 4.0;
  static constexpr uint32_t kMaxRows = 16384;
  static constexpr uint32_t kMinSide = 4;
  static constexpr int kPassesPerStep = 4;
  // Above these the simulation grows without bound.
  static constexpr float kMaxDamping = 0.999f;
  static constexpr float kMaxHeightGain = 8.0f;

  RippleSurface() = default;
  RippleSurface(const RippleSurface&) = delete;
  RippleSurface& operator=(const RippleSurface&) = delete;

  // The table every surface shares (the same values each time).
  static const RefractionTable& SharedRefractionTable();
  void BuildRefractionTable() { refraction_ = &SharedRefractionTable(); }
  const RefractionTable* Refraction() const { return refraction_; }

  // nx x ny for the sizes: nx = 128 x resolution, ny from the extents'
  // ratio, both even and at least 4, at most 65,536 cells.
  static RippleGridSize GridSize(float ws, float hs, float resolution, float aspectFactor);
  // The spiral triangle strip over an nx x ny grid into out (capacity
  // indices at most); every index is below nx x ny. Returns the count.
  static uint32_t WriteSpiral(uint32_t nx, uint32_t ny, uint16_t* out, uint32_t capacity);

  // Sizes the grid, clears it and makes the buffers on the current device.
  // 0, or negative when extents are not positive or a buffer cannot be
  // made; the grid is then unusable until the next success.
  int32_t Initialize(float ws, float hs, float resolution, float aspectFactor);
  // The default-pool buffers go (device loss); the grid stays.
  void ReleaseBuffers();
  // A ring at a random cell (the column drawn first, then the row).
  void AddDrop();
  // One relaxation pass over the grid.
  void Pass();
  // Four passes, then the vertices for the eye; negative (vertices
  // unchanged) when they cannot be written.
  int32_t Step(const math::Vec3& eye);
  // One indexed triangle strip; negative when nothing can be drawn.
  int32_t Render() const;

  bool Initialized() const { return !cells_.empty(); }
  uint32_t Columns() const { return columns_; }
  uint32_t Rows() const { return rows_; }
  uint32_t CellCount() const { return cell_count_; }
  uint32_t IndexCount() const { return index_count_; }
  uint32_t VertexCount() const { return vertex_count_; }
  float Width() const { return width_; }
  float DepthExtent() const { return depth_extent_; }
  float Mean() const { return mean_; }
  const std::vector<RippleCell>& Cells() const { return cells_; }
  RippleCell& Cell(uint32_t row, uint32_t column) { return cells_[size_t(row) * columns_ + column]; }
  const RippleCell& Cell(uint32_t row, uint32_t column) const { return cells_[size_t(row) * columns_ + column]; }
  bool HasBuffers() const { return indices_.buffer && vertices_.buffer; }
  // The vertices written by the last step (null without buffers).
  const DX_V::PNCT* VertexData() const {
    return vertices_.buffer ? reinterpret_cast<const DX_V::PNCT*>(vertices_.buffer->Data()) : nullptr;
  }

  float HeightGain() const { return height_gain_; }
  float DropStrength() const { return drop_strength_; }
  float Damping() const { return damping_; }
  float Depth() const { return depth_; }
  // Capped at kMaxHeightGain; not finite keeps the value.
  void SetHeightGain(float k);
  void SetDropStrength(float s);
  // Capped at kMaxDamping; not finite keeps the value.
  void SetDamping(float d);
  void SetDepth(float depth);

 private:
  void FillVertices(DX_V::PNCT* out, const math::Vec3& eye) const;

  float width_ = 0.0f;
  float depth_extent_ = 0.0f;
  float inv_width_ = 1.0f;
  float inv_depth_extent_ = 1.0f;
  float mean_ = 0.0f;
  uint32_t index_count_ = 0;
  uint32_t vertex_count_ = 0;
  std::vector<RippleCell> cells_;
  const RefractionTable* refraction_ = nullptr;
  // The constructor's sizes: none of them is allocated.
  uint32_t columns_ = 4;
  uint32_t rows_ = 4;
  uint32_t cell_count_ = 16;
  IndexBufferHolder indices_;
  VertexBufferHolder<DX_V::PNCT> vertices_;
  float height_gain_ = 1.0f;
  float drop_strength_ = 0.5f;
  float damping_ = 0.99f;
  float depth_ = 0.2f;
};
