#pragma once
// A menu as the program's resources describe it: the standard menu template
// (a 4-byte header, then each item's 16-bit flags, a command item's 16-bit
// id, and its text as null-terminated UTF-16; a pop-up's items follow it,
// the last item of every level flagged as the end). Parse reads it
// bounds-checked; Serialize writes it, so the build tool and the reader
// share one definition.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ui {

namespace menuflag {
inline constexpr uint16_t kPopup = 0x0010;
inline constexpr uint16_t kEnd = 0x0080;
inline constexpr uint16_t kSeparator = 0x0800;
}  // namespace menuflag

struct MenuItem {
  enum class Kind { Command, Popup, Separator };
  Kind kind = Kind::Command;
  uint16_t id = 0;            // a command's
  std::u16string text;
  std::vector<MenuItem> items;  // a pop-up's, never empty
  bool operator==(const MenuItem&) const = default;
};

// Positions from the top level down: {2, 1} is the second item of the third
// item's pop-up.
using MenuPath = std::vector<int>;

struct MenuTemplate {
  std::vector<MenuItem> items;
  bool operator==(const MenuTemplate&) const = default;

  // Pop-ups nest at most this deep.
  static constexpr int kMaxDepth = 8;

  // Nullopt, with the offset and reason in `why`, for bytes that are not a
  // whole template (an empty level, trailing bytes, too deep a nesting).
  static std::optional<MenuTemplate> Parse(std::span<const uint8_t> bytes, std::string* why = nullptr);
  // An empty pop-up cannot be written: it is left out with its text.
  std::vector<uint8_t> Serialize() const;

  // The item at `path`; null when there is none.
  const MenuItem* At(std::span<const int> path) const;
  const MenuItem* At(std::initializer_list<int> path) const {
    return At(std::span<const int>(path.begin(), path.size()));
  }
};

}  // namespace ui
