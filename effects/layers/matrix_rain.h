#pragma once
// The glyph rain of the matrix code layer: a grid of glyph cells over the
// scene, one feeder per column writing glyphs (or blanks) down it, cells
// that glow after being written and then fade, spinner cells whose glyph
// keeps changing, and an iterator that turns the visible cells into quad
// descriptions. No device state; every draw comes from the scene's random
// generator, so a seeded rain is reproducible to the number.
#include <cstdint>
#include <memory>
#include <vector>

class MatrixRain;

struct MatrixRainSettings {
  // Bounds that keep hostile settings sound: cells of at least 4 units keep
  // the cell count far below the quad batches' limit at any real scene
  // size; the glyph byte holds at most 255 glyphs.
  static constexpr int32_t kMinCellSize = 4;
  static constexpr int32_t kMaxCellSize = 65536;
  static constexpr int32_t kMaxGlyphCount = 255;

  int32_t cellSize = 16;
  int32_t density = 20;
  int32_t spinners = 10;
  int32_t flicker = 0;
  int32_t insertSelector = 0;
  int32_t glyphCount = 1;

  static int32_t ClampCellSize(int64_t cellSize);
  // Columns (or rows) of a scene extent: extent / cell + 1, at least 2.
  static int32_t CellsAcross(int32_t extent, int32_t cellSize);

  // A new rain for a scene of width x height, reshuffled.
  std::unique_ptr<MatrixRain> CreateRain(int32_t width, int32_t height) const;
  // For the current scene size.
  std::unique_ptr<MatrixRain> CreateRain() const;
};

struct MatrixRainFeeder {
  int32_t remaining = 0;  // glyphs (or blanks) still to write
  int32_t delay = 0;      // steps to wait before the next write
  int32_t row = 0;        // the row written next; -1 pushes the column down
};

class MatrixRain {
 public:
  static constexpr uint32_t kGlyphMask = 0xFF;
  static constexpr uint32_t kGlowMask = 0xFF00;
  static constexpr uint32_t kChanged = 0x10000;
  static constexpr uint32_t kSpinner = 0x20000;
  // The grid never exceeds what one quad batch set draws.
  static constexpr int64_t kMaxCells = 1 << 18;

  static uint32_t Glyph(uint32_t cell) { return cell & kGlyphMask; }
  static int8_t Glow(uint32_t cell) { return static_cast<int8_t>((cell >> 8) & 0xFF); }
  static uint32_t WithGlow(uint32_t cell, int32_t glow) {
    return (cell & ~kGlowMask) | ((static_cast<uint32_t>(glow) & 0xFF) << 8);
  }

  int32_t width = 0, height = 0;
  int32_t insertSelector = 0, density = 0, spinners = 0;
  bool flicker = false;
  int32_t flickerDivisor = 10;
  bool keepGlowOnShift = true;
  bool restartActive = false;
  int32_t columns = 0, rows = 0;
  std::vector<uint32_t> cells;  // columns x rows, row after row
  std::vector<MatrixRainFeeder> feeders;
  uint16_t insertMode = 0;  // low byte: top insertion; high byte: mid insertion
  int32_t cellWidth = 0, cellHeight = 0, glyphCount = 1;

  uint32_t& Cell(int32_t column, int32_t row) { return cells[static_cast<size_t>(row) * columns + column]; }
  uint32_t Cell(int32_t column, int32_t row) const { return cells[static_cast<size_t>(row) * columns + column]; }

  // Clears every spinner, then marks spinners - 1 random cells.
  void Reshuffle();
  // Writes a glyph (0: a blank); a negative row pushes the column down one
  // cell first and writes at row 0. Rows below the grid are ignored.
  void PutGlyph(uint32_t glyph, int32_t column, int32_t row);
  // One step of every feeder; noGlyphs writes blanks only.
  void Feed(bool noGlyphs);
  // Flicker, feeder restarts and the occasional reshuffle.
  void Spawn();
  // One in DensityChance() is the restart chance of a free feeder.
  int32_t DensityChance() const;

 private:
  void ShiftColumn(int32_t column);
};

// What the iterator hands the layer for one visible cell.
struct MatrixRainQuad {
  float halfWidth = 0.0f, halfHeight = 0.0f;  // set by the caller
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float u0 = 0.0f, u1 = 1.0f;
  float vLow = 0.0f, vHigh = 0.0f;
  uint32_t colorMask = 0xFFFFFFFF;  // alpha cleared once the cells run out
  int32_t brightnessClass = 0;      // 2 glowing or spinner, 1 steady, 0 fading
  int32_t column = 0, row = 0;
};

class MatrixRainCursor {
 public:
  MatrixRainCursor() = default;
  explicit MatrixRainCursor(std::unique_ptr<MatrixRain> rain) : rain_(std::move(rain)) {}

  MatrixRain* Rain() { return rain_.get(); }
  const MatrixRain* Rain() const { return rain_.get(); }

  // The steps of a frame before the quads: back to the first cell, the
  // count of the last frame noted, Feed (blanks only when the last frame
  // filled the whole capacity), Spawn. Next then runs once per quad.
  void BeginFrame(int32_t capacity);
  // The next visible cell into quad (true), or false at the end of the
  // grid with the quad's alpha mask cleared. Ages the cells it passes.
  bool Next(MatrixRainQuad& quad);

  int32_t Column() const { return column_; }
  int32_t Row() const { return row_; }
  int32_t PreviousCount() const { return previous_count_; }
  int32_t Count() const { return count_; }

 private:
  void Age(uint32_t& cell);

  std::unique_ptr<MatrixRain> rain_;
  int32_t column_ = 0, row_ = 0;
  int32_t previous_count_ = 0;
  int32_t count_ = 0;
};
