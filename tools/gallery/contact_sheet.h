#pragma once
// A contact sheet: pictures laid out in rows, each made smaller, with its
// label under it in our bitmap font, in groups that each start a row under
// a heading of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace gallery {

struct SheetCell {
  std::string label;
  gfx::Pixels picture;
  std::string group;  // cells of one group come together; empty: no heading
};

struct SheetLayout {
  uint32_t columns = 8;
  uint32_t cellWidth = 192, cellHeight = 108;  // each picture is fitted into this
  uint32_t margin = 6;
  uint32_t labelScale = 1;    // font dots per pixel of the labels
  uint32_t headingScale = 2;  // and of the group headings
};

// A label too long for its cell is cut, ending in "..". A new group starts
// a new row under its heading.
gfx::Pixels ContactSheet(const std::vector<SheetCell>& cells, const SheetLayout& layout = {});

}  // namespace gallery
