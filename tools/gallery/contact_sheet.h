#pragma once
// A contact sheet: pictures laid out in rows, each made smaller, with its
// label under it in our bitmap font.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace gallery {

struct SheetCell {
  std::string label;
  gfx::Pixels picture;
};

struct SheetLayout {
  uint32_t columns = 8;
  uint32_t cellWidth = 192, cellHeight = 108;  // each picture is fitted into this
  uint32_t margin = 6;
};

// A label too long for its cell is cut, ending in "..".
gfx::Pixels ContactSheet(const std::vector<SheetCell>& cells, const SheetLayout& layout = {});

}  // namespace gallery
