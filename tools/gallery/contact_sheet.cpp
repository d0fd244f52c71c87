/*
 * Lays the cells out in one pass and paints them in a second, because the sheet's height is known
 * only once every row and heading has its place. The first pass walks a column and a y position
 * through the cells and records their corners. The second fills the background, draws the
 * headings, then fits each picture into its cell and centres its label below. Sizes are unsigned
 * pixels, so a fitted picture or label must not be wider than its cell.
 */
#include "tools/gallery/contact_sheet.h"

#include <algorithm>

#include "platform/gfx/image.h"
#include "tools/gallery/bitmap_font.h"

namespace gallery {
namespace {

constexpr uint32_t kBackground = 0x202428, kLabelColour = 0xE8E8E8, kHeadingColour = 0xF0C060;
constexpr uint32_t kLabelGap = 3;

std::string FitLabel(const std::string& label, uint32_t width, uint32_t scale) {
  if (TextWidth(label) * scale <= width) return label;
  // The last character needs no gap after it, hence the + 1. At width 192 and scale 1, 193 / 6
  // gives 32 characters: 30 of the label and the two dots. With room for two or fewer the dots are
  // dropped.
  const size_t fits = (width / scale + 1) / kGlyphAdvance;
  return fits > 2 ? label.substr(0, fits - 2) + ".." : label.substr(0, fits);
}

struct Placed {
  uint32_t left, top;
};

}  // namespace

gfx::Pixels ContactSheet(const std::vector<SheetCell>& cells, const SheetLayout& layout) {
  // Fewer cells than columns make a narrower sheet; no cells still count as one column.
  const uint32_t columns = std::max<uint32_t>(1, std::min<uint32_t>(layout.columns, uint32_t(cells.size())));
  const uint32_t pitchX = layout.cellWidth + layout.margin;
  // With the default layout 108 + 3 + 7 + 6 = 124 pixels from row to row.
  const uint32_t pitchY = layout.cellHeight + kLabelGap + kGlyphHeight * layout.labelScale + layout.margin;
  const uint32_t headingHeight = kGlyphHeight * layout.headingScale + layout.margin * 2;
  // Where each cell and each heading goes.
  std::vector<Placed> at(cells.size());
  std::vector<std::pair<Placed, std::string>> headings;
  uint32_t y = layout.margin, column = 0;
  for (size_t n = 0; n < cells.size(); ++n) {
    // Compares with the previous cell only, so a group whose cells are not adjacent gets its
    // heading again.
    const bool newGroup = n == 0 || cells[n].group != cells[n - 1].group;
    if (newGroup && !cells[n].group.empty()) {
      // Closes the row in progress, also a full one: column stays at `columns` until the next cell
      // arrives, so a full row is stepped over once.
      if (column) y += pitchY;
      column = 0;
      headings.push_back({{layout.margin, y + layout.margin}, cells[n].group});
      y += headingHeight;
    } else if (column == columns) {
      y += pitchY;
      column = 0;
    }
    at[n] = {layout.margin + column * pitchX, y};
    ++column;
  }
  if (column) y += pitchY;
  gfx::Pixels sheet;
  sheet.width = layout.margin + columns * pitchX;
  // With no cells y is still the top margin; the maximum keeps the sheet one row high.
  sheet.height = std::max(y, layout.margin + pitchY);
  sheet.rgba.resize(size_t(sheet.width) * sheet.height * 4);
  for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
    sheet.rgba[i] = uint8_t(kBackground >> 16);
    sheet.rgba[i + 1] = uint8_t(kBackground >> 8);
    sheet.rgba[i + 2] = uint8_t(kBackground);
    sheet.rgba[i + 3] = 255;
  }
  for (const auto& [where, text] : headings)
    DrawText(sheet, int32_t(where.left), int32_t(where.top), text, kHeadingColour, layout.headingScale);
  for (size_t n = 0; n < cells.size(); ++n) {
    const uint32_t left = at[n].left, top = at[n].top;
    const gfx::Pixels& src = cells[n].picture;
    // A picture without pixels would divide by zero below; its cell stays blank but keeps its
    // label.
    if (src.width > 0 && src.height > 0) {
      // Fitted, keeping its shape, in the middle of the cell.
      const double scale = std::min(double(layout.cellWidth) / src.width, double(layout.cellHeight) / src.height);
      // Rounds down, but to no less than 1, so a very thin picture does not vanish. A 64 x 128
      // picture in a 192 x 108 cell has the scale 0.84375 and becomes 54 x 108, starting 69 pixels
      // in.
      const uint32_t w = std::max<uint32_t>(1, uint32_t(src.width * scale));
      const uint32_t h = std::max<uint32_t>(1, uint32_t(src.height * scale));
      const gfx::Pixels small =
          w == src.width && h == src.height ? src : gfx::ResizePixels(src, w, h, gfx::TextureFilter::Linear);
      const uint32_t x0 = left + (layout.cellWidth - w) / 2, y0 = top + (layout.cellHeight - h) / 2;
      for (uint32_t row = 0; row < h; ++row)
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* s = &small.rgba[(size_t(row) * w + x) * 4];
          uint8_t* d = &sheet.rgba[(size_t(y0 + row) * sheet.width + x0 + x) * 4];
          // Only the colour is copied, without blending: a transparent pixel shows its stored
          // colour, not the sheet's background.
          std::copy(s, s + 3, d);
          d[3] = 255;
        }
    }
    const std::string label = FitLabel(cells[n].label, layout.cellWidth, layout.labelScale);
    DrawText(sheet, int32_t(left + (layout.cellWidth - TextWidth(label) * layout.labelScale) / 2),
             int32_t(top + layout.cellHeight + kLabelGap), label, kLabelColour, layout.labelScale);
  }
  return sheet;
}

}  // namespace gallery
