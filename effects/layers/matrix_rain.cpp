/*
 * Simulates the rain on a grid of packed 32-bit cells that hold a glyph number, a signed glow and
 * two flags. CreateRain fixes the grid; BeginFrame then lets the feeders write and restarts idle
 * ones, and repeated calls of Next walk the grid, hand out visible cells and age each cell they
 * pass. A cell the walk does not reach does not age in that frame. Adding, dropping or reordering
 * a random draw changes the rain that a given seed produces.
 */
#include "effects/layers/matrix_rain.h"

#include <algorithm>

#include "scene/resman/doc_res_manager.h"
#include "platform/random.h"

namespace {

// A modulus below 1 counts as 1, which avoids a division by zero and still uses up one draw.
int32_t RandMod(int32_t modulus) { return plat::Rand() % std::max(modulus, 1); }

}  // namespace

int32_t MatrixRainSettings::ClampCellSize(int64_t cellSize) {
  return static_cast<int32_t>(std::clamp<int64_t>(cellSize, kMinCellSize, kMaxCellSize));
}

// The extra cell covers the remainder at the edge: 1000 units at cell size 16 give 62 + 1 = 63
// cells.
int32_t MatrixRainSettings::CellsAcross(int32_t extent, int32_t cellSize) {
  // Grids of one row or column would zero the moduli of the mid insertion
  // and the flicker.
  return std::max(std::max(extent, 0) / std::max(cellSize, 1) + 1, 2);
}

std::unique_ptr<MatrixRain> MatrixRainSettings::CreateRain() const {
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  return CreateRain(scene.sceneWidth, scene.sceneHeight);
}

std::unique_ptr<MatrixRain> MatrixRainSettings::CreateRain(int32_t width, int32_t height) const {
  auto rain = std::make_unique<MatrixRain>();
  MatrixRain& r = *rain;
  r.width = width;
  r.height = height;
  r.insertSelector = insertSelector;
  r.density = density;
  r.flicker = flicker != 0;
  // A scene too large for its cell size gets larger cells.
  constexpr int64_t kMaxCells = MatrixRain::kMaxCells;
  int32_t cell = ClampCellSize(cellSize);
  // The cell grows by about a quarter until the grid fits, and the + 1 makes sure it grows. A 4000
  // x 4000 scene at size 4 has 1001 x 1001 cells, too many; 6 is still too small, and 8 fits with
  // 501 x 501.
  while (cell < kMaxCellSize && int64_t{CellsAcross(width, cell)} * CellsAcross(height, cell) > kMaxCells) {
    cell = ClampCellSize(int64_t{cell} * 5 / 4 + 1);
  }
  r.columns = CellsAcross(width, cell);
  r.rows = CellsAcross(height, cell);
  if (int64_t{r.columns} * r.rows > kMaxCells) {
    // No real scene is this large: the rain covers its upper left part.
    r.columns = std::min(r.columns, 512);
    r.rows = static_cast<int32_t>(std::min<int64_t>(r.rows, kMaxCells / r.columns));
  }
  const int64_t cellCount = int64_t{r.columns} * r.rows;
  r.cells.assign(static_cast<size_t>(cellCount), 0u);
  r.feeders.assign(static_cast<size_t>(r.columns), MatrixRainFeeder{});
  // A spinner count from a record near 2^32 would loop billions of times
  // at every rebuild; more picks than cells change nothing.
  r.spinners = static_cast<int32_t>(std::min<int64_t>(spinners, cellCount + 1));
  // Selector 0 inserts at the top only, 1 in the middle only, anything else both ways (257 sets
  // both bytes).
  r.insertMode = insertSelector == 0 ? 1 : insertSelector == 1 ? 256 : 257;
  r.cellWidth = cell;
  r.cellHeight = cell;
  r.glyphCount = std::clamp(glyphCount, 1, kMaxGlyphCount);
  r.Reshuffle();
  return rain;
}

void MatrixRain::Reshuffle() {
  for (uint32_t& c : cells) c &= ~kSpinner;
  // Picks may hit the same cell twice, so there can be fewer spinners. The flag does not set
  // kChanged, so a settled glyph starts to spin only when something else changes its cell.
  for (int32_t i = 0; i < spinners - 1; ++i) {
    const int32_t column = RandMod(columns);
    const int32_t row = RandMod(rows);
    Cell(column, row) |= kSpinner;
  }
}

void MatrixRain::ShiftColumn(int32_t column) {
  constexpr uint32_t kContent = kGlyphMask | kGlowMask;
  // Goes from the bottom up, so that each cell copies its upper neighbour before that one is
  // overwritten. Row 0 is left for PutGlyph to fill.
  for (int32_t r = rows - 1; r >= 1; --r) {
    uint32_t& below = Cell(column, r);
    const uint32_t above = Cell(column, r - 1);
    if (keepGlowOnShift && Glyph(below) != 0 && Glyph(above) == 0) {
      // The end of a falling string stays and fades out.
      below = WithGlow(below, -1);
    } else {
      // The spinner flag is not copied: it belongs to the place, not to the falling glyph.
      below = (below & ~kContent) | (above & kContent);
    }
    below |= kChanged;
  }
}

void MatrixRain::PutGlyph(uint32_t glyph, int32_t column, int32_t row) {
  if (row >= rows || column < 0 || column >= columns) return;
  const bool shifted = row < 0;
  if (shifted) {
    ShiftColumn(column);
    row = 0;
  }
  uint32_t& cell = Cell(column, row);
  cell = (cell & ~kGlyphMask) | (glyph & kGlyphMask) | kChanged;
  // A glyph written in place glows for 1 or 2 steps; one pushed in at the top starts steady. A
  // blank leaves the glow byte alone.
  if ((glyph & kGlyphMask) != 0) cell = WithGlow(cell, shifted ? 0 : RandMod(2) + 1);
}

void MatrixRain::Feed(bool noGlyphs) {
  for (int32_t c = 0; c < columns; ++c) {
    MatrixRainFeeder& f = feeders[static_cast<size_t>(c)];
    if (f.delay > 0) {
      --f.delay;
    } else {
      if (f.remaining <= 0) {
        // A feeder with nothing left keeps moving and writes blanks, which wipes the column behind
        // its string.
        PutGlyph(0, c, f.row);
      } else {
        const uint32_t g = noGlyphs ? 0u : static_cast<uint32_t>(RandMod(glyphCount) + 1);
        if (f.row < rows) PutGlyph(g, c, f.row);
        --f.remaining;
      }
      // Past the last row a feeder stays there (and never overflows).
      if (f.row >= 0 && f.row < rows) ++f.row;
    }
    if (RandMod(10) == 0) {
      // Two statements, because C++ does not fix the order of two calls within one sum. The pause
      // is 0 to 8 steps.
      const int32_t a = RandMod(5);
      f.delay = a + RandMod(5);
    }
  }
}

void MatrixRain::Spawn() {
  if (flicker) {
    // With 120 columns and a divisor of 10 this gives -1 to 58 picks; below 1 nothing flickers.
    const int32_t n = RandMod((columns / 2) * flickerDivisor) / flickerDivisor - 1;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t column = RandMod(columns);
      const int32_t row = RandMod(rows);
      uint32_t& cell = Cell(column, row);
      if (Glyph(cell) != 0 && Glow(cell) == 0) cell = WithGlow(cell, RandMod(20)) | kChanged;
    }
  }
  const int32_t chance = DensityChance();
  for (MatrixRainFeeder& f : feeders) {
    if (!restartActive && f.remaining > 0) continue;
    if (RandMod(chance) != 0) continue;
    f.remaining = RandMod(rows) + 3;
    const int32_t a = RandMod(5);
    f.delay = a + RandMod(5);
    // Three restarts in four become runs of blanks, which make the gaps between strings. The
    // length is drawn before that, whatever the outcome.
    if (RandMod(4) != 0) f.remaining = 0;
    const bool top = (insertMode & 0xFF) != 0;
    const bool mid = (insertMode >> 8) != 0;
    const bool useMid = top && mid ? (plat::Rand() & 1) != 0 : mid;
    // A start in the middle lies in the upper half of the grid.
    f.row = useMid ? RandMod(rows / 2) : -1;
  }
  if (RandMod(500) == 0) Reshuffle();
}

// A smaller result means denser rain: density 20 gives 25, so a free feeder restarts about once in
// 25 frames.
int32_t MatrixRain::DensityChance() const {
  const int32_t d = density;
  if (d < 10) return 85;
  if (d < 15) return 60;
  if (d < 20) return 45;
  if (d < 25) return 25;
  if (d < 30) return 20;
  if (d < 35) return 15;
  if (d < 45) return 10;
  if (d < 50) return 8;
  if (d < 55) return 7;
  if (d <= 64) return 5;
  if (d < 80) return 3;
  if (d < 90) return 2;
  return 1;
}

void MatrixRainCursor::BeginFrame(int32_t capacity) {
  column_ = 0;
  row_ = 0;
  previous_count_ = count_;
  count_ = 0;
  if (!rain_) return;
  // Runs before Spawn, so a feeder restarted in this frame writes in the next one at the earliest.
  rain_->Feed(previous_count_ >= capacity);
  rain_->Spawn();
}

void MatrixRainCursor::Age(uint32_t& cell) {
  // Settled cells stop here. A glow of 2 goes to 1, then 0, and the third pass drops the flag for
  // good unless the cell spins.
  if ((cell & MatrixRain::kChanged) == 0) return;
  cell &= ~MatrixRain::kChanged;
  const int32_t glow = MatrixRain::Glow(cell);
  if (glow > 0) {
    cell = MatrixRain::WithGlow(cell, glow - 1) | MatrixRain::kChanged;
  } else if (glow < 0) {
    cell = MatrixRain::WithGlow(cell, glow + 1) | MatrixRain::kChanged;
    // The last fading step removes the glyph, so the end of a string disappears after it has been
    // drawn once more.
    if (glow == -1) cell &= ~MatrixRain::kGlyphMask;
  }
  if ((cell & MatrixRain::kSpinner) != 0 && MatrixRain::Glyph(cell) != 0) {
    cell = (cell & ~MatrixRain::kGlyphMask) | static_cast<uint32_t>(RandMod(rain_->glyphCount)) |
           MatrixRain::kChanged;
  }
}

bool MatrixRainCursor::Next(MatrixRainQuad& quad) {
  if (rain_) {
    MatrixRain& r = *rain_;
    for (; row_ < r.rows; ++row_, column_ = 0) {
      for (; column_ < r.columns; ++column_) {
        uint32_t& cell = r.Cell(column_, row_);
        const uint32_t glyph = MatrixRain::Glyph(cell);
        if (glyph == 0) {
          // Blanks are aged as well, so that a glow left on them runs down.
          Age(cell);
          continue;
        }
        ++count_;
        // The centre of the cell: column 3 with a half width of 8 gives 7 * 8 = 56, a quad from 48
        // to 64.
        quad.x = static_cast<float>(2 * column_ + 1) * quad.halfWidth;
        quad.y = static_cast<float>(2 * row_ + 1) * quad.halfHeight;
        quad.z = 0.0f;
        quad.u0 = 0.0f;
        quad.u1 = 1.0f;
        const int32_t glow = MatrixRain::Glow(cell);
        quad.brightnessClass = (glow > 0 || (cell & MatrixRain::kSpinner) != 0) ? 2 : glow == 0 ? 1 : 0;
        const float count = static_cast<float>(r.glyphCount);
        // Glyph numbers start at 1, as 0 is a blank: glyph 3 of 34 takes the strip from 2/34 to
        // 3/34.
        quad.vLow = static_cast<float>(glyph - 1) / count;
        quad.vHigh = static_cast<float>(glyph) / count;
        quad.column = column_;
        quad.row = row_;
        // The return skips the loop's own increment, so the next call would otherwise hand out
        // this cell again. Ageing comes after the quad is filled, which therefore shows the state
        // before it.
        ++column_;
        Age(cell);
        return true;
      }
    }
  }
  quad.colorMask &= 0x00FFFFFFu;
  return false;
}
