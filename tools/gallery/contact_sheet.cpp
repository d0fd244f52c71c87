#include "tools/gallery/contact_sheet.h"

#include <algorithm>

#include "platform/gfx/image.h"
#include "tools/gallery/bitmap_font.h"

namespace gallery {
namespace {

constexpr uint32_t kBackground = 0x202428, kLabelColour = 0xE8E8E8;
constexpr uint32_t kLabelGap = 3;

std::string FitLabel(const std::string& label, uint32_t width) {
  if (TextWidth(label) <= width) return label;
  const size_t fits = (width + 1) / kGlyphAdvance;
  return fits > 2 ? label.substr(0, fits - 2) + ".." : label.substr(0, fits);
}

}  // namespace

gfx::Pixels ContactSheet(const std::vector<SheetCell>& cells, const SheetLayout& layout) {
  const uint32_t columns = std::max<uint32_t>(1, std::min<uint32_t>(layout.columns, uint32_t(cells.size())));
  const uint32_t rows = (uint32_t(cells.size()) + columns - 1) / columns;
  const uint32_t pitchX = layout.cellWidth + layout.margin;
  const uint32_t pitchY = layout.cellHeight + kLabelGap + kGlyphHeight + layout.margin;
  gfx::Pixels sheet;
  sheet.width = layout.margin + columns * pitchX;
  sheet.height = layout.margin + std::max<uint32_t>(rows, 1) * pitchY;
  sheet.rgba.resize(size_t(sheet.width) * sheet.height * 4);
  for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
    sheet.rgba[i] = uint8_t(kBackground >> 16);
    sheet.rgba[i + 1] = uint8_t(kBackground >> 8);
    sheet.rgba[i + 2] = uint8_t(kBackground);
    sheet.rgba[i + 3] = 255;
  }
  for (size_t n = 0; n < cells.size(); ++n) {
    const uint32_t left = layout.margin + uint32_t(n % columns) * pitchX;
    const uint32_t top = layout.margin + uint32_t(n / columns) * pitchY;
    const gfx::Pixels& src = cells[n].picture;
    if (src.width > 0 && src.height > 0) {
      // Fitted, keeping its shape, in the middle of the cell.
      const double scale = std::min(double(layout.cellWidth) / src.width, double(layout.cellHeight) / src.height);
      const uint32_t w = std::max<uint32_t>(1, uint32_t(src.width * scale));
      const uint32_t h = std::max<uint32_t>(1, uint32_t(src.height * scale));
      const gfx::Pixels small = gfx::ResizePixels(src, w, h, gfx::TextureFilter::Linear);
      const uint32_t x0 = left + (layout.cellWidth - w) / 2, y0 = top + (layout.cellHeight - h) / 2;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* s = &small.rgba[(size_t(y) * w + x) * 4];
          uint8_t* d = &sheet.rgba[(size_t(y0 + y) * sheet.width + x0 + x) * 4];
          std::copy(s, s + 3, d);
          d[3] = 255;
        }
    }
    const std::string label = FitLabel(cells[n].label, layout.cellWidth);
    DrawText(sheet, int32_t(left + (layout.cellWidth - TextWidth(label)) / 2),
             int32_t(top + layout.cellHeight + kLabelGap), label, kLabelColour);
  }
  return sheet;
}

}  // namespace gallery
