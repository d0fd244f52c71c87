// The contact sheet lays its cells out in rows under their groups'
// headings: a new group starts a row of its own, and each picture lands
// whole in its cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/gallery/bitmap_font.h"
#include "tools/gallery/contact_sheet.h"

namespace {

gfx::Pixels Solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  for (uint32_t i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
  return p;
}

// The rows of the sheet whose pixel at x is the colour.
std::vector<uint32_t> RowsOf(const gfx::Pixels& sheet, uint32_t x, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint32_t> rows;
  for (uint32_t y = 0; y < sheet.height; ++y) {
    const uint8_t* p = &sheet.rgba[(size_t(y) * sheet.width + x) * 4];
    if (p[0] == r && p[1] == g && p[2] == b) rows.push_back(y);
  }
  return rows;
}

TEST(ContactSheet, EachGroupStartsARowUnderItsHeading) {
  gallery::SheetLayout layout;
  layout.columns = 3;
  layout.cellWidth = 20;
  layout.cellHeight = 10;
  layout.margin = 2;
  layout.labelScale = 1;
  layout.headingScale = 2;
  // Two cells of a red group, then one of a blue group: the blue one goes
  // under the red ones in the first column, not beside them.
  const std::vector<gallery::SheetCell> cells = {
      {"a", Solid(20, 10, 255, 0, 0), "red"},
      {"b", Solid(20, 10, 255, 0, 0), "red"},
      {"c", Solid(20, 10, 0, 0, 255), "blue"},
  };
  const gfx::Pixels sheet = gallery::ContactSheet(cells, layout);
  ASSERT_EQ(sheet.width, layout.margin + 3 * (layout.cellWidth + layout.margin));
  const uint32_t column0 = layout.margin + layout.cellWidth / 2;
  const std::vector<uint32_t> red = RowsOf(sheet, column0, 255, 0, 0);
  const std::vector<uint32_t> blue = RowsOf(sheet, column0, 0, 0, 255);
  ASSERT_EQ(red.size(), layout.cellHeight);
  ASSERT_EQ(blue.size(), layout.cellHeight);
  // Below the red row, its labels and a heading of its own.
  const uint32_t pitch = layout.cellHeight + 3 + gallery::kGlyphHeight + layout.margin;
  const uint32_t heading = gallery::kGlyphHeight * layout.headingScale + 2 * layout.margin;
  EXPECT_EQ(blue.front(), red.front() + pitch + heading);
  EXPECT_TRUE(RowsOf(sheet, 2 * layout.margin + layout.cellWidth + layout.cellWidth / 2, 0, 0, 255).empty())
      << "the blue cell is not beside the red ones";
  EXPECT_EQ(sheet.height, blue.front() + pitch);
}

}  // namespace
