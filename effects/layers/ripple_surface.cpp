/*
 * Simulates ripples on a grid of heights and velocities and turns them into a mesh whose texture
 * coordinates are shifted as if seen through water. Initialize has to succeed first: it picks the
 * grid size and creates the index strip, the vertex buffer and the cells. AddDrop disturbs the
 * velocities, Step runs the passes and rewrites the vertices for the given eye, and Render draws
 * what the last Step wrote.
 */
#include "effects/layers/ripple_surface.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/device.h"
#include "platform/random.h"
#include "scene/render/current_device.h"

namespace {

// Four diagonals at 1/12 and four sides at 1/6 add up to 1, so a flat neighbourhood averages to
// its own height.
constexpr float kDiagonalWeight = 0.083333336f;
constexpr float kSideWeight = 0.16666667f;
constexpr float kIndexOfRefraction = 1.333f;
// The refracted ray meets a sphere of this radius around a point this far
// above the surface's origin.
constexpr float kSphereRadius = 35.0f;
constexpr float kSphereLift = 20.0f;

RefractionTable MakeRefractionTable() {
  RefractionTable t{};
  for (int i = 0; i < 256; ++i) {
    // The index stands for the cosine between view and normal. It stays below 1, so the sine is
    // above 0 and the divisions below are valid.
    const float c1 = float(i) / 256.0f;
    const float t1 = std::acos(c1);
    const float s1 = std::sin(t1);
    const float s2 = s1 / kIndexOfRefraction;
    const float t2 = std::asin(s2);
    const float c2 = std::cos(t2);
    // Snell's law, arranged so that (normal * a + view) * b is the refracted unit ray. b is always
    // about -0.75, and a is about 0.88 at a cosine of 0.
    t[size_t(i)].a = c2 * (s1 / s2) - c1;
    t[size_t(i)].b = -(s2 / s1);
    const uint32_t n = uint32_t(255 - i);
    // Only the alpha byte of the colour is filled, by the cube of n: 253 at a grazing view (i =
    // 0), 32 at i = 127 and 0 when looking straight down.
    t[size_t(i)].colour = ((n * n * n) & 0xFFFF0000u) << 8;
  }
  return t;
}

uint32_t EvenAtLeast(uint64_t n, uint32_t least) {
  // Rounds down to an even number, because the strip of WriteSpiral fills its index count exactly
  // only for even sides.
  n &= ~uint64_t{1};
  return uint32_t(std::max<uint64_t>(n, least));
}

}  // namespace

const RefractionTable& RippleSurface::SharedRefractionTable() {
  // Built once, at the first call, and used by every surface without a table of its own.
  static const RefractionTable table = MakeRefractionTable();
  return table;
}

RippleGridSize RippleSurface::GridSize(float ws, float hs, float resolution, float aspectFactor) {
  // In double, and bounded before any conversion: a hostile setting gives
  // the largest grid, never a wrapped or empty one.
  double res = std::isfinite(resolution) ? std::clamp(double(resolution), 0.0, kMaxResolution) : 1.0;
  const double nxWanted = std::trunc(res * 128.0);
  // Rows follow from the proportions: a 4 by 3 surface at resolution 1 and factor 1 gets 128
  // columns and 96 rows.
  double ratio = double(hs) / double(ws) * double(uint64_t(nxWanted)) * double(aspectFactor);
  // Written as a negation so that NaN becomes 0 too.
  if (!(ratio >= 0.0)) ratio = 0.0;
  ratio = std::min(std::trunc(ratio), double(kMaxRows));
  uint32_t nx = EvenAtLeast(uint64_t(nxWanted), kMinSide);
  const uint32_t ny = EvenAtLeast(uint64_t(ratio), kMinSide);
  // When the grid is too large the columns give way and the rows stay.
  if (uint64_t{nx} * ny > kMaxCells) nx = EvenAtLeast(kMaxCells / ny, kMinSide);
  return {nx, ny};
}

// Writes one triangle strip that winds inwards ring by ring, pairing each outer vertex with its
// inner neighbour. A 4 by 4 grid starts with 0, 4, 1, 5, 2, 6, 3, 7 along its first row; its rings
// give 24 + 8 = 32 indices, twice the number of vertices.
uint32_t RippleSurface::WriteSpiral(uint32_t nx, uint32_t ny, uint16_t* out, uint32_t capacity) {
  const int64_t vertexCount = int64_t{nx} * ny;
  const int64_t stride = nx;
  uint32_t written = 0;
  auto put = [&](int64_t row, int64_t column) {
    if (written >= capacity) return;
    const int64_t index = row * stride + column;
    // An index outside the grid becomes vertex 0, so the strip never refers past the vertex
    // buffer.
    out[written++] = (index >= 0 && index < vertexCount) ? uint16_t(index) : uint16_t{0};
  };
  int64_t w = nx, h = ny, r = 0, c = 0;
  uint64_t count = 0;
  // Each ring is two columns and two rows smaller; a ring that adds
  // nothing ends the strip (odd sizes never reach the count).
  while (count < capacity) {
    const uint64_t before = count;
    if (w > 0) {
      count += uint64_t(2 * w);
      for (int64_t i = 0; i < w; ++i, ++c) put(r, c), put(r + 1, c);
    }
    c -= 1, r += 1;
    if (h > 1) {
      count += uint64_t(2 * h - 2);
      for (int64_t i = 0; i < h - 1; ++i, ++r) put(r, c), put(r, c - 1);
    }
    r -= 1, c -= 1;
    if (w > 1) {
      count += uint64_t(2 * w - 2);
      for (int64_t i = 0; i < w - 1; ++i, --c) put(r, c), put(r - 1, c);
    }
    c += 1, r -= 1;
    if (h > 2) {
      count += uint64_t(2 * (h - 2));
      for (int64_t i = 0; i < h - 2; ++i, --r) put(r, c), put(r, c + 1);
    }
    h -= 2, w -= 2, r += 1, c += 1;
    if (count == before) break;
  }
  return written;
}

int32_t RippleSurface::Initialize(float ws, float hs, float resolution, float aspectFactor) {
  cells_.clear();
  indices_.Release();
  vertices_.Release();
  // The negated comparisons also reject NaN, and the inverses below need sizes above 0.
  if (!(ws > 0.0f) || !(hs > 0.0f) || !std::isfinite(ws) || !std::isfinite(hs)) return -1;
  const RippleGridSize size = GridSize(ws, hs, resolution, aspectFactor);
  columns_ = size.columns;
  rows_ = size.rows;
  cell_count_ = columns_ * rows_;
  vertex_count_ = cell_count_;
  index_count_ = 2 * cell_count_;
  width_ = ws;
  depth_extent_ = hs;
  inv_width_ = 1.0f / ws;
  inv_depth_extent_ = 1.0f / hs;
  mean_ = 0.0f;

  gfx::Device* device = CurrentDevice();
  if (!device || !indices_.Create(*device, index_count_)) return -1;
  uint16_t* index = indices_.Lock();
  if (!index) {
    indices_.Release();
    return -1;
  }
  const uint32_t written = WriteSpiral(columns_, rows_, index, index_count_);
  // Whatever the spiral leaves over repeats vertex 0, which gives triangles without area.
  std::fill(index + written, index + index_count_, uint16_t{0});
  indices_.Unlock();
  if (!vertices_.Create(*device, int32_t(vertex_count_), gfx::UsageDynamic | gfx::UsageWriteOnly)) {
    indices_.Release();
    return -1;
  }
  // Filled last, so that every failure above leaves the surface without cells.
  cells_.assign(cell_count_, RippleCell{});
  return 0;
}

void RippleSurface::ReleaseBuffers() {
  indices_.Release();
  vertices_.Release();
}

void RippleSurface::SetHeightGain(float k) {
  // A value that is not finite leaves the old gain in place.
  if (std::isfinite(k)) height_gain_ = std::min(k, kMaxHeightGain);
}

void RippleSurface::SetDropStrength(float s) {
  if (std::isfinite(s)) drop_strength_ = s;
}

void RippleSurface::SetDamping(float d) {
  // Pass multiplies the old velocity by this factor, so a larger value makes ripples last longer.
  if (std::isfinite(d)) damping_ = std::min(d, kMaxDamping);
}

void RippleSurface::SetDepth(float depth) {
  if (std::isfinite(depth)) depth_ = depth;
}

void RippleSurface::AddDrop() {
  if (!Initialized()) return;
  // Two draws in this order: the column, then the row.
  const uint32_t a = uint32_t(plat::Rand()) % (columns_ - 2) + 1;
  // Both draws stay one cell away from the border, so the 3 by 3 stamp below fits in the grid.
  const uint32_t r = uint32_t(plat::Rand()) % (rows_ - 2) + 1;
  const float s = drop_strength_;
  // The nine weights add up to 1 (1/4 + 4/8 + 4/16), so the drop takes s from the velocities in
  // total, most of it at the centre.
  Cell(r, a).velocity -= s * 0.25f;
  Cell(r, a - 1).velocity -= s * 0.125f;
  Cell(r, a + 1).velocity -= s * 0.125f;
  Cell(r - 1, a).velocity -= s * 0.125f;
  Cell(r + 1, a).velocity -= s * 0.125f;
  Cell(r - 1, a - 1).velocity -= s * 0.0625f;
  Cell(r + 1, a + 1).velocity -= s * 0.0625f;
  Cell(r - 1, a + 1).velocity -= s * 0.0625f;
  Cell(r + 1, a - 1).velocity -= s * 0.0625f;
}

void RippleSurface::Pass() {
  if (!Initialized()) return;
  const uint32_t nx = columns_, ny = rows_;
  const float d = damping_;
  RippleCell* cells = cells_.data();
  // A float sum, as the surface has always kept it: the mean it gives is
  // part of what a grid looks like after a step.
  float sum = 0.0f;
  // In visiting order: a border cell is zeroed when it is reached, so the
  // cells after it in this pass see 0 and those before it saw the last
  // pass's value.
  auto zero = [&](RippleCell& cell) {
    cell.height = 0.0f;
    cell.velocity = 0.0f;
  };
  for (uint32_t c = 0; c < nx; ++c) zero(cells[c]);
  for (uint32_t r = 1; r + 1 < ny; ++r) {
    RippleCell* row = cells + size_t(r) * nx;
    const RippleCell* up = row - nx;
    const RippleCell* down = row + nx;
    zero(row[0]);
    // Changes the velocity only. The heights wait for the loop at the end, so the order of the
    // inner cells does not matter.
    auto relax = [&](uint32_t c, uint32_t l, uint32_t n) {
      const float diagonal = up[l].height + up[n].height + down[l].height + down[n].height;
      const float side = up[c].height + down[c].height + row[l].height + row[n].height;
      const float average = diagonal * kDiagonalWeight + side * kSideWeight;
      RippleCell& cell = row[c];
      // A quarter of the way to the average of the neighbours plus what is left of the old motion:
      // a resting cell of height 1 among zeros gets -0.25.
      cell.velocity = (average - cell.height) * 0.25f + d * cell.velocity;
      sum += cell.height + cell.velocity;
    };
    for (uint32_t c = 1; c + 1 < nx; ++c) relax(c, c - 1, c + 1);
    // The last column's right-hand neighbours are those of column 0.
    relax(nx - 1, nx - 2, 0);
  }
  for (uint32_t c = 0; c < nx; ++c) zero(cells[size_t(ny - 1) * nx + c]);

  mean_ = sum / float(cell_count_);
  const float k = height_gain_, mean = mean_;
  // Taking off the mean keeps the surface from drifting up or down as a whole. The zeroed border
  // cells end the pass at -mean.
  for (uint32_t i = 0; i < cell_count_; ++i) cells[i].height = cells[i].velocity * k - mean + cells[i].height;
}

int32_t RippleSurface::Step(const math::Vec3& eye) {
  if (!Initialized()) return -1;
  // The passes come before the buffer check, so the ripples move on even when the vertices cannot
  // be written.
  for (int i = 0; i < kPassesPerStep; ++i) Pass();
  // The count has to match because FillVertices writes one vertex for every cell.
  DX_V::PNCT* v = vertices_.count == int32_t(vertex_count_) ? vertices_.Lock() : nullptr;
  if (!v) return -1;
  FillVertices(v, eye);
  vertices_.Unlock();
  return 0;
}

void RippleSurface::FillVertices(DX_V::PNCT* out, const math::Vec3& eye) const {
  const RefractionTable& table = refraction_ ? *refraction_ : SharedRefractionTable();
  const uint32_t nx = columns_, ny = rows_;
  const float dx = width_ / float(nx - 1), dz = depth_extent_ / float(ny - 1);
  const float depth = depth_;
  // Pulls the texture coordinates towards the centre as the depth grows: depth 2 gives 0.9.
  const float shrink = 1.0f - depth * 0.05f;
  const float radiusTerm = kSphereRadius * kSphereRadius;
  const RippleCell* cells = cells_.data();
  for (uint32_t r = 0; r < ny; ++r) {
    const RippleCell* row = cells + size_t(r) * nx;
    // Neighbours wrap around at all four edges, so border vertices need no special case.
    const RippleCell* prev = cells + size_t(r == 0 ? ny - 1 : r - 1) * nx;
    const RippleCell* next = cells + size_t(r + 1 == ny ? 0 : r + 1) * nx;
    const float z = -depth_extent_ * 0.5f + float(r) * dz;
    for (uint32_t c = 0; c < nx; ++c) {
      const uint32_t l = c == 0 ? nx - 1 : c - 1;
      const uint32_t n = c + 1 == nx ? 0 : c + 1;
      const float x = -width_ * 0.5f + float(c) * dx;
      const float h = row[c].height;
      const float d1 = prev[l].height - next[n].height;
      const float d2 = prev[c].height - next[c].height;
      const float d3 = prev[n].height - next[l].height;
      const float d4 = row[l].height - row[n].height;
      // The slope comes from the eight neighbours; on a flat surface every difference is 0 and the
      // normal points straight up.
      const math::Vec3 normal = math::Normalize({d1 - d3 + d4, 1.0f, d1 + d2 + d3});
      const math::Vec3 position{x, h, z};
      const math::Vec3 view = math::Normalize(eye - position);
      // A view from below the surface would index before the table.
      float f = 255.0f * math::Dot(view, normal);
      // The negation catches NaN as well, which would otherwise reach the table index.
      if (!(f > 0.0f)) f = 0.0f;
      if (f > 255.0f) f = 255.0f;
      const RefractionEntry& e = table[size_t(std::nearbyint(f))];
      const math::Vec3 ray = (normal * e.a + view) * e.b;
      const math::Vec3 q{x, h - kSphereLift, z};
      // Solves |q + ray * t| = radius for a unit ray: b and cTerm are the terms of the quadratic
      // equation, and the positive root gives the far side of the sphere.
      const float b = 2.0f * math::Dot(ray, q);
      const float cTerm = 4.0f * (math::Dot(q, q) - radiusTerm);
      // Points outside the sphere have no far intersection: the ray then
      // grazes it, never a NaN.
      const float disc = std::max(b * b - cTerm, 0.0f);
      const float t = (std::sqrt(disc) - b) * 0.5f * depth;
      DX_V::PNCT& v = out[size_t(r) * nx + c];
      v.x = x, v.y = h, v.z = z;
      v.nx = normal.x, v.ny = normal.y, v.nz = normal.z;
      v.diffuse = e.colour;
      // Without a shift or shrinking, x from -width / 2 to width / 2 maps to 0 to 1.
      v.u = shrink * ((ray.x * t + x) * inv_width_) + 0.5f;
      v.v = shrink * ((ray.z * t + z) * inv_depth_extent_) + 0.5f;
    }
  }
}

int32_t RippleSurface::Render() const {
  gfx::Device* device = CurrentDevice();
  if (!Initialized() || !HasBuffers() || !device || index_count_ < 3) return -1;
  device->SetFVF(DX_V::PNCT::kFVF);
  device->SetStreamSource(0, vertices_.buffer, 0, sizeof(DX_V::PNCT));
  device->SetIndices(indices_.buffer);
  // A strip of n indices holds n - 2 triangles, 30 for the 32 indices of a 4 by 4 grid; the check
  // for fewer than 3 keeps this unsigned difference from wrapping.
  device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 0, vertex_count_, 0, index_count_ - 2);
  return 0;
}
