// The glyph rain to the number: every draw of a seeded generator is
// replayed here by a twin of it, so a draw too many or in the wrong order
// fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/layers/matrix_rain.h"
#include "platform/random.h"

namespace {

// The scene generator's sequence, independent of plat::Rand.
struct Twin {
  uint32_t state;
  explicit Twin(uint32_t seed) : state(seed) {}
  int32_t operator()() {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
  }
};

MatrixRainSettings Settings(int32_t spinners = 10, int32_t glyphs = 1) {
  MatrixRainSettings s;
  s.spinners = spinners;
  s.glyphCount = glyphs;
  return s;
}

int CountSpinners(const MatrixRain& r) {
  int n = 0;
  for (uint32_t c : r.cells) n += (c & MatrixRain::kSpinner) != 0;
  return n;
}

TEST(MatrixRain, SettingsDefaultsAndGridOfAFullHdScene) {
  const MatrixRainSettings s;
  EXPECT_EQ(s.cellSize, 16);
  EXPECT_EQ(s.density, 20);
  EXPECT_EQ(s.spinners, 10);
  EXPECT_EQ(s.flicker, 0);
  EXPECT_EQ(s.insertSelector, 0);
  EXPECT_EQ(s.glyphCount, 1);

  plat::SRand(1);
  auto rain = s.CreateRain(1920, 1080);
  EXPECT_EQ(rain->columns, 121);
  EXPECT_EQ(rain->rows, 68);
  EXPECT_EQ(rain->cells.size(), 121u * 68u);
  EXPECT_EQ(rain->feeders.size(), 121u);
  EXPECT_EQ(rain->cellWidth, 16);
  EXPECT_EQ(rain->flickerDivisor, 10);
  EXPECT_TRUE(rain->keepGlowOnShift);
  EXPECT_FALSE(rain->restartActive);
  EXPECT_EQ(rain->insertMode, 1);
  // Seed 1: the first pick is column 41; nine picks in all.
  Twin twin(1);
  std::vector<uint32_t> expected(rain->cells.size(), 0);
  for (int i = 0; i < 9; ++i) {
    const int c = twin() % 121;
    const int r = twin() % 68;
    if (i == 0) {
      EXPECT_EQ(c, 41);
      EXPECT_EQ(r, 39);
    }
    expected[size_t(r) * 121 + c] = MatrixRain::kSpinner;
  }
  EXPECT_EQ(rain->cells, expected);
  EXPECT_NE(rain->Cell(41, 39) & MatrixRain::kSpinner, 0u);
  EXPECT_EQ(plat::Rand(), twin()) << "exactly 18 draws";
}

TEST(MatrixRain, InsertModesAndSpinnerCounts) {
  for (auto [selector, mode] : {std::pair{0, 1}, {1, 256}, {2, 257}, {7, 257}}) {
    MatrixRainSettings s;
    s.insertSelector = selector;
    EXPECT_EQ(s.CreateRain(100, 100)->insertMode, mode) << selector;
  }
  for (int spinners : {0, 1, -5}) {
    plat::SRand(3);
    auto rain = Settings(spinners).CreateRain(1920, 1080);
    EXPECT_EQ(CountSpinners(*rain), 0) << spinners;
    EXPECT_EQ(plat::Rand(), Twin(3)()) << "no draws";
  }
}

TEST(MatrixRain, HostileSettingsAreBounded) {
  // A cell of 0 or 1 unit would make millions of cells and quads.
  MatrixRainSettings s = Settings(0);
  s.cellSize = 0;
  auto rain = s.CreateRain(1920, 1080);
  EXPECT_EQ(rain->cellWidth, 4);
  EXPECT_EQ(rain->columns, 481);
  EXPECT_EQ(rain->rows, 271);
  s.cellSize = -100;
  EXPECT_EQ(s.CreateRain(1920, 1080)->cellWidth, 4);
  s.cellSize = 1 << 30;
  rain = s.CreateRain(1920, 1080);
  EXPECT_EQ(rain->cellWidth, 65536);
  EXPECT_EQ(rain->columns, 2) << "at least 2 x 2 cells";
  EXPECT_EQ(rain->rows, 2);
  // A huge scene gets larger cells instead of a huge grid.
  s.cellSize = 4;
  rain = s.CreateRain(1 << 30, 1 << 30);
  EXPECT_LE(rain->cells.size(), size_t{1} << 18);
  EXPECT_GT(rain->cellWidth, 4);
  rain = s.CreateRain(-5, 0);
  EXPECT_EQ(rain->columns, 2);
  EXPECT_EQ(rain->rows, 2);
  // Spinners beyond the cell count stop at cells + 1 picks.
  s.cellSize = 16;
  s.spinners = 0x7FFFFFFF;
  plat::SRand(9);
  rain = s.CreateRain(40, 40);  // 3 x 3 cells
  EXPECT_EQ(rain->spinners, 10);
  EXPECT_LE(CountSpinners(*rain), 9);
  for (int32_t glyphs : {0, -3, 1000}) {
    s.glyphCount = glyphs;
    const int32_t g = s.CreateRain(40, 40)->glyphCount;
    EXPECT_TRUE(g >= 1 && g <= 255) << glyphs;
  }
}

TEST(MatrixRain, DensityChanceTable) {
  MatrixRain r;
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {-4, 85}, {9, 85},  {10, 60}, {15, 45}, {20, 25}, {25, 20}, {30, 15}, {35, 10}, {44, 10},
      {45, 8},  {50, 7},  {55, 5},  {64, 5},  {65, 3},  {79, 3},  {80, 2},  {90, 1},  {100, 1}};
  for (auto [density, chance] : cases) {
    r.density = density;
    EXPECT_EQ(r.DensityChance(), chance) << density;
  }
}

TEST(MatrixRain, PutGlyphGlowsShiftsAndFades) {
  auto rain = Settings(0, 5).CreateRain(48, 48);  // 4 x 4
  MatrixRain& r = *rain;
  plat::SRand(7);
  Twin twin(7);
  r.PutGlyph(3, 1, 2);
  EXPECT_EQ(r.Cell(1, 2), 3u | MatrixRain::kChanged | (uint32_t(twin() % 2 + 1) << 8));
  r.PutGlyph(2, 1, 4);  // below the grid
  r.PutGlyph(2, -1, 0);
  r.PutGlyph(2, 4, 0);
  EXPECT_EQ(plat::Rand(), twin()) << "nothing drawn off the grid";

  // Row -1 pushes the column down and writes at row 0 without a glow. A
  // glyph whose upper neighbour is empty stays behind and starts fading.
  const uint32_t ch = MatrixRain::kChanged;
  const uint32_t glow = r.Cell(1, 2) & MatrixRain::kGlowMask;
  r.PutGlyph(4, 1, -1);
  EXPECT_EQ(r.Cell(1, 0), 4u | ch) << "glow 0, no draw";
  EXPECT_EQ(r.Cell(1, 1), ch);
  EXPECT_EQ(r.Cell(1, 2), 3u | 0xFF00u | ch);
  EXPECT_EQ(r.Cell(1, 3), 3u | glow | ch);
  EXPECT_EQ(r.Cell(0, 0), 0u) << "other columns untouched";
  r.PutGlyph(5, 1, -1);
  EXPECT_EQ(r.Cell(1, 0), 5u | ch);
  EXPECT_EQ(r.Cell(1, 1), 4u | ch) << "the string moves down";
  EXPECT_EQ(r.Cell(1, 2), 3u | 0xFF00u | ch);
  EXPECT_EQ(r.Cell(1, 3), 3u | 0xFF00u | ch);
  EXPECT_EQ(plat::Rand(), twin());

  // Without keepGlowOnShift the cell takes its empty upper neighbour.
  r.Cell(1, 1) = 0;
  r.keepGlowOnShift = false;
  r.PutGlyph(1, 1, -1);
  EXPECT_EQ(MatrixRain::Glyph(r.Cell(1, 2)), 0u);
  EXPECT_EQ(MatrixRain::Glyph(r.Cell(1, 3)), 3u);
}

TEST(MatrixRain, NextDescribesCellsAndAgesThem) {
  auto rain = Settings(0, 10).CreateRain(100, 100);  // 7 x 7, cell 16
  MatrixRain& r = *rain;
  plat::SRand(11);
  Twin twin(11);
  r.PutGlyph(4, 3, 2);
  const int glow = twin() % 2 + 1;
  r.PutGlyph(7, 0, -1);  // steady
  r.Cell(5, 5) = 2u | 0xFE00u | MatrixRain::kChanged;  // fading, two to go
  // Busy feeders parked below the grid write nothing and never restart.
  for (auto& f : r.feeders) f = {1000000, 0, r.rows};
  MatrixRainCursor cursor(std::move(rain));

  std::vector<int> classes;
  for (int frame = 0; frame < 4; ++frame) {
    MatrixRainQuad q;
    q.halfWidth = q.halfHeight = 8.0f;
    std::vector<std::pair<int, int>> seen;
    while (cursor.Next(q)) {
      seen.push_back({q.column, q.row});
      EXPECT_EQ(q.colorMask, 0xFFFFFFFFu);
      if (q.column == 3) {
        EXPECT_FLOAT_EQ(q.x, 56.0f);
        EXPECT_FLOAT_EQ(q.y, 40.0f);
        EXPECT_FLOAT_EQ(q.vLow, 0.3f);
        EXPECT_FLOAT_EQ(q.vHigh, 0.4f);
        classes.push_back(q.brightnessClass);
      }
      if (q.column == 0) {
        EXPECT_EQ(q.brightnessClass, 1);
      }
      if (q.column == 5) {
        EXPECT_EQ(q.brightnessClass, 0);
      }
    }
    EXPECT_EQ(q.colorMask, 0x00FFFFFFu) << "alpha cleared at the end";
    // Row after row: (3,2) before (5,5); the fading glyph is gone after two.
    std::vector<std::pair<int, int>> expected = {{0, 0}, {3, 2}};
    if (frame < 2) expected.push_back({5, 5});
    EXPECT_EQ(seen, expected) << frame;
    EXPECT_EQ(cursor.Count(), int(expected.size()));
    // Capacity 0 is always filled: blanks only, so no glyph draws.
    cursor.BeginFrame(0);
    for (int i = 0; i < 7; ++i) {
      if (twin() % 10 == 0) {
        twin();
        twin();
      }
    }
    twin();  // the reshuffle chance (no spinners: no draws either way)
  }
  std::vector<int> expectedClasses(size_t(glow), 2);
  expectedClasses.resize(4, 1);
  EXPECT_EQ(classes, expectedClasses) << "glows for " << glow << " frames, then steady";
  EXPECT_EQ(plat::Rand(), twin());
}

TEST(MatrixRain, SpinnerWithOneGlyphEmptiesAtItsFirstChange) {
  auto rain = Settings(0, 1).CreateRain(48, 48);
  rain->Cell(2, 2) = 1u | MatrixRain::kSpinner | MatrixRain::kChanged;
  MatrixRainCursor cursor(std::move(rain));
  MatrixRainQuad q;
  ASSERT_TRUE(cursor.Next(q));
  EXPECT_EQ(q.brightnessClass, 2);
  EXPECT_EQ(cursor.Rain()->Cell(2, 2), MatrixRain::kSpinner | MatrixRain::kChanged);
  EXPECT_FALSE(cursor.Next(q));
}

TEST(MatrixRain, FeedWritesGlyphsDownAndBlanksWhenFull) {
  auto rain = Settings(0, 3).CreateRain(48, 48);  // 4 x 4
  MatrixRain& r = *rain;
  for (auto& f : r.feeders) f = {0, 0, 4};  // parked below the grid
  r.feeders[1] = {2, 0, 1};
  r.feeders[2] = {5, 3, 0};  // waits
  plat::SRand(5);
  Twin twin(5);
  r.Feed(false);
  // One chance in ten of a new delay after every feeder's step.
  auto newDelay = [&](int kept) {
    if (twin() % 10 != 0) return kept;
    const int a = twin() % 5;
    return a + twin() % 5;
  };
  newDelay(0);
  const uint32_t g = uint32_t(twin() % 3 + 1);
  const uint32_t glow = uint32_t(twin() % 2 + 1);
  const int delay1 = newDelay(0);
  const int delay2 = newDelay(2);
  newDelay(0);
  EXPECT_EQ(plat::Rand(), twin());
  EXPECT_EQ(r.Cell(1, 1), g | glow << 8 | MatrixRain::kChanged);
  EXPECT_EQ(r.feeders[1].remaining, 1);
  EXPECT_EQ(r.feeders[1].row, 2);
  EXPECT_EQ(r.feeders[1].delay, delay1);
  EXPECT_EQ(r.feeders[2].delay, delay2);
  EXPECT_EQ(r.feeders[0].row, 4) << "stays below the grid";
  EXPECT_EQ(r.Cell(2, 0), 0u);

  // The last frame drew the whole capacity: blanks only, no glyph draws.
  auto full = Settings(0, 3).CreateRain(48, 48);
  for (auto& f : full->feeders) f = {3, 0, 0};
  full->Cell(2, 0) = 2u;
  plat::SRand(5);
  full->Feed(true);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(MatrixRain::Glyph(full->Cell(c, 0)), 0u) << c;
  EXPECT_EQ(full->feeders[0].remaining, 2);
}

TEST(MatrixRain, SpawnRestartsFeeders) {
  // Density 100: every free feeder restarts. Mid insertion on 2 or 3 rows
  // always starts at row 0.
  for (int32_t height : {20, 40}) {
    MatrixRainSettings s = Settings(0, 2);
    s.density = 100;
    s.insertSelector = 1;
    auto rain = s.CreateRain(48, height);
    ASSERT_LE(rain->rows, 3);
    plat::SRand(17);
    Twin twin(17);
    rain->Spawn();
    for (const MatrixRainFeeder& f : rain->feeders) {
      twin();  // the chance (mod 1)
      const int remaining = twin() % rain->rows + 3;
      const int a = twin() % 5;
      const int delay = a + twin() % 5;
      const bool blank = twin() % 4 != 0;
      twin();  // the row, mod rows / 2 = 1
      EXPECT_EQ(f.remaining, blank ? 0 : remaining);
      EXPECT_EQ(f.delay, delay);
      EXPECT_EQ(f.row, 0);
    }
    twin();
    EXPECT_EQ(plat::Rand(), twin());
  }
  // Busy feeders are skipped without a draw unless restarts are active;
  // top insertion starts above the grid; both modes toss a coin.
  MatrixRainSettings s = Settings(0, 2);
  s.density = 100;
  s.insertSelector = 2;
  auto rain = s.CreateRain(48, 100);
  for (auto& f : rain->feeders) f = {5, 0, 2};
  rain->feeders[0].remaining = 0;
  plat::SRand(23);
  Twin twin(23);
  rain->Spawn();
  twin();
  twin();
  twin();
  twin();
  twin();
  const bool mid = (twin() & 1) != 0;
  const int row = mid ? twin() % (rain->rows / 2) : -1;
  EXPECT_EQ(rain->feeders[0].row, row);
  EXPECT_EQ(rain->feeders[1].row, 2);
  twin();
  EXPECT_EQ(plat::Rand(), twin());

  // One spawn in 500 picks the spinners anew: seed 754 draws 2500 (0 mod
  // 500), seed 141 draws 499 (not).
  for (auto [seed, reshuffles] : {std::pair{754u, true}, std::pair{141u, false}}) {
    auto spun = Settings(4, 2).CreateRain(48, 48);  // 4 x 4, three picks
    for (auto& f : spun->feeders) f.remaining = 5;  // busy: no restart draws
    std::vector<uint32_t> expected = spun->cells;
    plat::SRand(seed);
    Twin draws(seed);
    spun->Spawn();
    EXPECT_EQ(draws() % 500 == 0, reshuffles) << seed;
    if (reshuffles) {
      expected.assign(expected.size(), 0u);
      for (int i = 0; i < 3; ++i) {
        const int c = draws() % 4;
        const int r = draws() % 4;
        expected[size_t(r) * 4 + c] |= MatrixRain::kSpinner;
      }
    }
    EXPECT_EQ(spun->cells, expected) << seed;
    EXPECT_EQ(plat::Rand(), draws()) << seed;
  }
}

TEST(MatrixRain, FlickerRelightsSteadyGlyphs) {
  MatrixRainSettings s = Settings(0, 2);
  s.flicker = 1;
  s.density = 100;
  auto rain = s.CreateRain(16, 16);  // 2 x 2: the flicker modulus is 10
  for (uint32_t& c : rain->cells) c = 1u;
  for (auto& f : rain->feeders) f.remaining = 9;  // busy: no restarts
  for (uint32_t seed = 1; seed < 40; ++seed) {
    plat::SRand(seed);
    Twin twin(seed);
    auto copy = *rain;
    copy.Spawn();
    const int n = (twin() % 10) / 10 - 1;  // always -1 on two columns
    EXPECT_EQ(n, -1);
    twin();
    EXPECT_EQ(copy.cells, rain->cells);
    EXPECT_EQ(plat::Rand(), twin());
  }
  auto wide = s.CreateRain(400, 16);  // 26 columns: up to 12 picks
  for (uint32_t& c : wide->cells) c = 1u;
  for (auto& f : wide->feeders) f.remaining = 9;
  plat::SRand(2);
  Twin twin(2);
  wide->Spawn();
  const int n = (twin() % 130) / 10 - 1;
  std::vector<uint32_t> expected(wide->cells.size(), 1u);
  for (int i = 0; i < n; ++i) {
    const int c = twin() % 26;
    const int r = twin() % 2;
    uint32_t& cell = expected[size_t(r) * 26 + c];
    if (MatrixRain::Glow(cell) == 0) cell = MatrixRain::WithGlow(cell, twin() % 20) | MatrixRain::kChanged;
  }
  EXPECT_EQ(wide->cells, expected);
}

}  // namespace
