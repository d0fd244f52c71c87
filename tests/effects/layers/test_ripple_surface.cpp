// The water-ring surface: its grid sizes and their bounds, the spiral
// strip, the refraction table, the numbers of the simulation with the
// scene's seeded generator, and the vertices it hands the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/layers/ripple_surface.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/render/current_device.h"

namespace {

constexpr float kWide = 30.0f * 16.0f / 9.0f;  // 53.33: a 16:9 picture

// A new fixture is made for each test, so every test starts from seed 1 with an uninitialized
// surface and an empty recording.
class Ripple : public ::testing::Test {
 protected:
  Ripple() : scoped(&device) { plat::SRand(1); }

  // The surface as the layer sets it up by default.
  void Init(float ws = kWide, float hs = 30.0f, float resolution = 1.0f, float aspect = 1.0f) {
    surface.BuildRefractionTable();
    // An ASSERT in a helper leaves only the helper. If this fails, the three setters below are
    // skipped but the calling test carries on.
    ASSERT_EQ(surface.Initialize(ws, hs, resolution, aspect), 0);
    surface.SetDropStrength(0.45f);
    surface.SetDamping(0.99f);
    surface.SetHeightGain(1.0f);
  }

  // The vertices the surface draws.
  std::vector<DX_V::PNCT> Drawn() {
    // Earlier records are dropped first, so only this render counts. Anything but exactly one draw
    // gives an empty list, which is why callers assert the size before they index into it.
    device.ClearRecords();
    EXPECT_EQ(surface.Render(), 0);
    if (device.Draws().size() != 1) return {};
    return device.Draws()[0].Vertices<DX_V::PNCT>();
  }

  // Summed in double, so that adding thousands of tiny floats does not bury the result in rounding
  // error.
  double HeightSum() const {
    double s = 0;
    for (const RippleCell& c : surface.Cells()) s += c.height;
    return s;
  }

  // Declared before the scope, which takes its address: members are built in this order and
  // destroyed in reverse, so the device outlives its time as the current one.
  gfx::RecordingDevice device;
  ScopedCurrentDevice scoped;
  RippleSurface surface;
};

// Where the cell cap bites, the expected sizes keep the rows and cut the columns: 65,536 / 384 =
// 170.67 becomes 170, 65,536 / 512 becomes 128, and 16,384 rows leave just 4 columns. The cap also
// keeps every vertex number within a 16-bit index.
TEST(RippleGrid, SizesAreEvenBoundedAndAtLeastFour) {
  const struct {
    float ws, hs, resolution, aspect;
    uint32_t nx, ny;
  } cases[] = {
      {kWide, 30, 1, 1, 128, 72},
      {30, 30, 3, 1, 170, 384},           // 384 x 384 capped at 65,536 cells
      {30, 30, 1.01f, 1, 128, 128},       // 129 made even
      {30, 30, 1e9f, 1, 128, 512},        // resolution at most 4: 512 x 512, capped
      {1e-6f, 30, 1, 1, 4, 16384},        // rows at most 16,384 before the cap
      {30, 1e-6f, 1, 1, 128, 4},
      {30, 30, 0, 1, 4, 4},
      {30, 30, -3, 1, 4, 4},
      {30, 30, NAN, NAN, 128, 4},
      {30, 30, 1, 1e30f, 4, 16384},
  };
  for (const auto& c : cases) {
    const RippleGridSize g = RippleSurface::GridSize(c.ws, c.hs, c.resolution, c.aspect);
    EXPECT_EQ(g.columns, c.nx) << c.ws << " " << c.hs << " " << c.resolution << " " << c.aspect;
    EXPECT_EQ(g.rows, c.ny) << c.ws << " " << c.hs << " " << c.resolution << " " << c.aspect;
    // Widened to 64 bits before multiplying, so a product that is too large cannot wrap round to a
    // small one and pass.
    EXPECT_LE(uint64_t{g.columns} * g.rows, RippleSurface::kMaxCells);
  }
}

// An index is row * 6 + column, and each run zigzags between an outer and an inner line: 0, 6, 1,
// 7 goes between rows 0 and 1. At a turn the last index is repeated (11, 11 and 22, 22), which
// makes triangles without area, so the whole spiral stays one strip. The total is 2 * 6 * 4 = 48.
TEST(RippleGrid, TheSpiralStripOfSixByFour) {
  std::vector<uint16_t> out(48);
  ASSERT_EQ(RippleSurface::WriteSpiral(6, 4, out.data(), 48), 48u);
  // The outer ring (top, right, bottom, left runs), then the inner 4 x 2.
  const std::vector<uint16_t> spiral = {0,  6,  1,  7,  2,  8,  3,  9,  4,  10, 5,  11, 11, 10, 17, 16,
                                        23, 22, 22, 16, 21, 15, 20, 14, 19, 13, 18, 12, 12, 13, 6,  7,
                                        7,  13, 8,  14, 9,  15, 10, 16, 16, 15, 15, 9,  14, 8,  13, 7};
  EXPECT_EQ(out, spiral);
}

TEST(RippleGrid, EverySpiralFillsItsCountWithIndicesBelowTheVertexCount) {
  const struct {
    float ws, hs, resolution;
  } aspects[] = {{kWide, 30, 1}, {30, 30, 1}, {30 * 9.0f / 16, 30, 1}, {160, 30, 1}, {40, 30, 1}, {30, 30, 3}};
  for (const auto& a : aspects) {
    const RippleGridSize g = RippleSurface::GridSize(a.ws, a.hs, a.resolution, 1.0f);
    const uint32_t count = 2 * g.columns * g.rows;
    // The extra entries hold a marker; the one just past the count shows whether the writer ran
    // on.
    std::vector<uint16_t> out(count + 8, 0xBEEF);
    EXPECT_EQ(RippleSurface::WriteSpiral(g.columns, g.rows, out.data(), count), count) << g.columns << "x" << g.rows;
    for (uint32_t i = 0; i < count; ++i) ASSERT_LT(out[i], g.columns * g.rows) << i;
    EXPECT_EQ(out[count], 0xBEEF) << "nothing past the count";
  }
  // Odd sizes end short instead of looping, never past the capacity.
  std::vector<uint16_t> odd(30, 0xBEEF);
  // The capacity is 2 * 5 * 3 = 30. An entry must then be a real vertex number, below 15, or still
  // the marker where the spiral ended early.
  EXPECT_LE(RippleSurface::WriteSpiral(5, 3, odd.data(), 30), 30u);
  for (uint16_t i : odd) EXPECT_TRUE(i < 15 || i == 0xBEEF);
  EXPECT_EQ(RippleSurface::WriteSpiral(0, 0, odd.data(), 30), 0u);
}

TEST(RippleGrid, TheRefractionTable) {
  // The index is the cosine between view and normal scaled to 0..255. The alpha in the top byte
  // drops from 0xFD at a grazing view to 0 when looking straight along the normal.
  const RefractionTable& t = RippleSurface::SharedRefractionTable();
  EXPECT_NEAR(t[0].a, 0.881413f, 1e-6);
  EXPECT_NEAR(t[128].a, 0.5133553f, 1e-6);
  for (int i : {0, 1, 128, 200, 255}) EXPECT_NEAR(t[size_t(i)].b, -0.7501876f, 1e-6) << i;
  EXPECT_EQ(t[0].colour, 0xFD000000u);
  EXPECT_EQ(t[128].colour, 0x1F000000u);
  EXPECT_EQ(t[255].colour, 0u);
  RippleSurface s;
  EXPECT_EQ(s.Refraction(), nullptr);
  s.BuildRefractionTable();
  // Compares addresses, not contents: the surface points at the shared table and holds no copy.
  // Before the build call the pointer is null.
  EXPECT_EQ(s.Refraction(), &t) << "one table for the process";
}

TEST_F(Ripple, InitializeMakesTheGridAndItsBuffers) {
  EXPECT_FALSE(surface.Initialized());
  EXPECT_EQ(surface.CellCount(), 16u) << "says 16 cells, allocates none";
  EXPECT_TRUE(surface.Cells().empty());
  Init();
  EXPECT_EQ(surface.Columns(), 128u);
  EXPECT_EQ(surface.Rows(), 72u);
  // 128 * 72 = 9,216 vertices, and the strip takes two indices for each, 18,432. A strip of n
  // indices has n - 2 triangles, hence the 18,430 below.
  EXPECT_EQ(surface.VertexCount(), 9216u);
  EXPECT_EQ(surface.IndexCount(), 18432u);
  device.ClearRecords();
  ASSERT_EQ(surface.Render(), 0);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_TRUE(d.indexed);
  EXPECT_EQ(d.type, gfx::PrimitiveType::TriangleStrip);
  EXPECT_EQ(d.primitiveCount, 18430u);
  EXPECT_EQ(d.numVertices, 9216u);
  EXPECT_EQ(d.state.fvf, DX_V::PNCT::kFVF);
  // Three floats of position, three of normal, a 4-byte colour and two floats of texture
  // coordinates: 12 + 12 + 4 + 8.
  EXPECT_EQ(d.stride, 36u);
  EXPECT_EQ(d.indices.size(), 18432u);
  std::vector<uint16_t> spiral(18432);
  RippleSurface::WriteSpiral(128, 72, spiral.data(), 18432);
  EXPECT_TRUE(std::equal(spiral.begin(), spiral.end(), d.indices.begin()));
}

TEST_F(Ripple, NothingHappensUntilInitializeSucceeds) {
  const math::Vec3 eye{0, 120, 0};
  surface.AddDrop();
  EXPECT_LT(surface.Step(eye), 0);
  EXPECT_LT(surface.Render(), 0);
  // Every width here is unusable: zero, negative or not finite. After each failure the surface
  // must refuse to step and render just as it did before the first attempt.
  for (float ws : {0.0f, -1.0f, NAN, INFINITY}) {
    EXPECT_LT(surface.Initialize(ws, 30, 1, 1), 0) << ws;
    surface.AddDrop();
    EXPECT_LT(surface.Step(eye), 0);
    EXPECT_LT(surface.Render(), 0);
  }
  EXPECT_TRUE(device.Draws().empty());
  // 41 is the first number after seed 1, so the five AddDrop calls above took nothing from the
  // generator.
  EXPECT_EQ(plat::Rand(), 41) << "no drop drew a number";
  {
    // Replaces the current device with none until the end of this block.
    ScopedCurrentDevice none(nullptr);
    EXPECT_LT(surface.Initialize(kWide, 30, 1, 1), 0) << "no device, no buffers";
    EXPECT_FALSE(surface.Initialized());
  }
}

TEST_F(Ripple, ASeededDropAndOnePass) {
  Init();
  surface.AddDrop();
  // The column is drawn first: 41 % 126 + 1, then 18467 % 70 + 1.
  EXPECT_FLOAT_EQ(surface.Cell(58, 42).velocity, -0.1125f);
  // Cell takes the row first: 18467 % 70 + 1 = 58 and 41 % 126 + 1 = 42. The centre gets a quarter
  // of the strength, 0.45 / 4 = 0.1125, a side neighbour half of that and a corner a quarter. The
  // moduli and the + 1 keep the 3 x 3 drop inside the grid.
  EXPECT_FLOAT_EQ(surface.Cell(58, 41).velocity, -0.05625f);
  EXPECT_FLOAT_EQ(surface.Cell(57, 43).velocity, -0.028125f);
  surface.Pass();
  // The velocity is damped, -0.1125 * 0.99 = -0.111375, and becomes the height; then the mean is
  // taken off, which adds 0.0000483.
  EXPECT_NEAR(surface.Cell(58, 42).height, -0.11132666f, 1e-7);
  // The drop's velocities sum to -0.45, damped to -0.4455; spread over 9,216 cells that is
  // -4.834e-05. Cells the drop has not reached end at the same amount above zero.
  EXPECT_NEAR(surface.Mean(), -4.833984e-05f, 1e-10);
  for (uint32_t c = 0; c < 128; ++c) {
    ASSERT_NEAR(surface.Cell(0, c).height, 4.833984e-05f, 1e-10) << c;
    ASSERT_NEAR(surface.Cell(71, c).height, 4.833984e-05f, 1e-10) << c;
  }
  for (uint32_t r = 0; r < 72; ++r) ASSERT_NEAR(surface.Cell(r, 0).height, 4.833984e-05f, 1e-10) << r;
}

TEST_F(Ripple, AfterOneStepTheBorderHoldsMinusTheMean) {
  Init();
  surface.AddDrop();
  ASSERT_EQ(surface.Step({0, 120, 0}), 0);
  // Taking the mean off every cell makes the heights sum to zero but for rounding, so drops do not
  // lower the water level over time.
  EXPECT_LT(std::fabs(HeightSum()), 1e-4);
  EXPECT_NEAR(-surface.Mean(), 4.9425e-05f, 2e-9);
  for (uint32_t c = 0; c < 128; ++c) ASSERT_FLOAT_EQ(surface.Cell(0, c).height, -surface.Mean()) << c;
  for (uint32_t r = 0; r < 72; ++r) ASSERT_FLOAT_EQ(surface.Cell(r, 0).height, -surface.Mean()) << r;
}

TEST_F(Ripple, AFlatGridStaysExactlyFlatAndItsUVsFollowTheRefraction) {
  Init();
  surface.SetDepth(0.2f);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(surface.Step({0, 120, 0}), 0);
  for (const RippleCell& c : surface.Cells()) {
    // Exact equality is intended: with nothing but zeros going in, no rounding can arise, so any
    // other value would be motion from nowhere.
    ASSERT_EQ(c.height, 0.0f);
    ASSERT_EQ(c.velocity, 0.0f);
  }
  EXPECT_EQ(surface.Mean(), 0.0f);
  const std::vector<DX_V::PNCT> v = Drawn();
  ASSERT_EQ(v.size(), 9216u);
  // Refraction pulls the edge coordinates slightly inwards, and equally on both sides: 0.0063772 +
  // 0.9936228 = 1.
  EXPECT_NEAR(v[0].u, 0.0063772f, 2e-6);
  EXPECT_NEAR(v[0].v, 0.0063772f, 2e-6);
  // Vertices are stored row by row, so this is row 71, column 127, number 9,215.
  const DX_V::PNCT& last = v[71 * 128 + 127];
  EXPECT_NEAR(last.u, 0.9936228f, 2e-6);
  EXPECT_NEAR(last.v, 0.9936228f, 2e-6);
  EXPECT_NEAR(v[0].x, -kWide / 2, 1e-5);
  EXPECT_NEAR(v[0].z, -15.0f, 1e-5);
  EXPECT_NEAR(last.x, kWide / 2, 1e-4);
  EXPECT_NEAR(last.z, 15.0f, 1e-4);
  EXPECT_EQ(v[0].ny, 1.0f);
}

TEST_F(Ripple, ARippledSurfaceIsLitByItsNeighboursAndShadedByTheRoundedCosine) {
  Init();
  for (int i = 0; i < 3; ++i) surface.AddDrop();
  // Seen from the side and above, the flat water's cosines lie between 82
  // and 109 of 255, where almost every table entry has an alpha of its own.
  const math::Vec3 eye{0, 40, -100};
  // The step comes before drawing, since the normals and shading checked below depend on this eye.
  ASSERT_EQ(surface.Step(eye), 0);
  const std::vector<DX_V::PNCT> v = Drawn();
  ASSERT_EQ(v.size(), surface.VertexCount());
  const RefractionTable& table = RippleSurface::SharedRefractionTable();
  const uint32_t nx = surface.Columns(), ny = surface.Rows();
  auto h = [&](uint32_t r, uint32_t c) { return double(surface.Cell(r, c).height); };
  int tilted = 0, rounded = 0;
  for (uint32_t r = 0; r < ny; ++r) {
    for (uint32_t c = 0; c < nx; ++c) {
      // The neighbours wrap at every edge.
      const uint32_t P = (r + ny - 1) % ny, N = (r + 1) % ny, L = (c + nx - 1) % nx, R = (c + 1) % nx;
      // Differences across the cell: d1 and d3 along the diagonals, d2 along the column and d4
      // along the row.
      const double d1 = h(P, L) - h(N, R), d2 = h(P, c) - h(N, c);
      const double d3 = h(P, R) - h(N, L), d4 = h(r, L) - h(r, R);
      // Written out, x is the sum of the three left neighbours minus the three right ones, and z
      // the upper three minus the lower three. On flat water both vanish and the normal is (0, 1,
      // 0).
      double n[3] = {d1 - d3 + d4, 1.0, d1 + d2 + d3};
      const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (double& k : n) k /= nl;
      const DX_V::PNCT& got = v[size_t(r) * nx + c];
      ASSERT_NEAR(got.nx, n[0], 1e-6) << r << "," << c;
      ASSERT_NEAR(got.ny, n[1], 1e-6) << r << "," << c;
      ASSERT_NEAR(got.nz, n[2], 1e-6) << r << "," << c;
      tilted += std::fabs(n[0]) + std::fabs(n[2]) > 1e-4;

      // The picture is spanned by nx - 1 and ny - 1 steps, so the last column and row land exactly
      // on the far edges.
      const double p[3] = {-kWide / 2 + c * (kWide / (nx - 1)), h(r, c), -15.0 + r * (30.0 / (ny - 1))};
      const double e[3] = {eye.x - p[0], eye.y - p[1], eye.z - p[2]};
      const double el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      // A view from behind the normal takes the first entry.
      const double f = std::clamp(255.0 * (e[0] * n[0] + e[1] * n[1] + e[2] * n[2]) / el, 0.0, 255.0);
      // Cosines too near a half step to call in float are left out.
      if (std::fabs(f - std::floor(f) - 0.5) < 0.05) continue;
      // Rounded, not cut off: 100.7 reads entry 101, not 100.
      const size_t i = size_t(std::lround(f));
      ASSERT_EQ(got.diffuse, table[i].colour) << r << "," << c << " at " << f;
      rounded += table[i].colour != table[size_t(f)].colour;
    }
  }
  // These two counts keep the test meaningful: without tilted normals, or without vertices where
  // rounding matters, the comparisons above would prove little.
  EXPECT_GT(tilted, 100) << "the drops tilt the normals";
  EXPECT_GT(rounded, 1000) << "where rounding and truncating the cosine differ";
}

TEST_F(Ripple, NoVertexOrUVIsEverNaN) {
  // At 3 : 1 a flat surface has vertices whose ray misses the sphere;
  // an eye below the surface looks from behind every normal.
  for (const math::Vec3& eye : {math::Vec3{0, 120, 0}, math::Vec3{0, -120, 0}, math::Vec3{500, 1, 0}}) {
    // The grid is set up anew for every eye, here 90 wide and 30 deep.
    Init(90.0f, 30.0f);
    surface.SetDepth(0.2f);
    for (int i = 0; i < 3; ++i) surface.AddDrop();
    ASSERT_EQ(surface.Step(eye), 0);
    const std::vector<DX_V::PNCT> v = Drawn();
    ASSERT_EQ(v.size(), surface.VertexCount());
    for (const DX_V::PNCT& p : v) {
      ASSERT_TRUE(std::isfinite(p.u) && std::isfinite(p.v)) << eye.y;
      ASSERT_TRUE(std::isfinite(p.nx) && std::isfinite(p.ny) && std::isfinite(p.nz));
    }
    if (eye.y < 0) {
      // The eye is below the water, so the cosine is negative and the first entry is taken.
      EXPECT_EQ(v[100].diffuse, RippleSurface::SharedRefractionTable()[0].colour) << "clamped to 0";
    }
  }
}

TEST_F(Ripple, GainsThatWouldGrowWithoutBoundAreCapped) {
  surface.SetDamping(1.2f);
  EXPECT_EQ(surface.Damping(), 0.999f);
  surface.SetHeightGain(12.5f);
  EXPECT_EQ(surface.HeightGain(), 8.0f);
  surface.SetDamping(NAN);
  surface.SetHeightGain(INFINITY);
  EXPECT_EQ(surface.Damping(), 0.999f) << "not finite keeps the value";
  EXPECT_EQ(surface.HeightGain(), 8.0f);

  // The hardest settings the layer can give, with a drop every 2 s at
  // 60 frames a second, settle (a gain of 12.5 would reach NaN).
  Init();
  // Must follow Init, which puts the gentler defaults of 0.99 and 1 back.
  surface.SetDamping(0.999f);
  surface.SetHeightGain(12.5f);
  float highest = 0.0f, last = 0.0f;
  // 3,000 frames are 50 s and 25 drops. The final one falls at frame 2880, so the last height is
  // measured 119 frames after it.
  for (int frame = 0; frame < 3000; ++frame) {
    if (frame % 120 == 0) surface.AddDrop();
    surface.Step({0, 120, 0});
    // Restarted each frame, so it ends as the peak of the final frame, while highest covers the
    // whole run.
    last = 0.0f;
    for (const RippleCell& c : surface.Cells()) last = std::max(last, std::fabs(c.height));
    highest = std::max(highest, last);
  }
  EXPECT_TRUE(std::isfinite(highest));
  EXPECT_LT(highest, 1.0f);
  EXPECT_LT(last, 0.15f);
}

}  // namespace
