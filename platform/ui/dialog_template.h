#pragma once
// A dialog as the program's resources describe it: the extended dialog
// template layout (a header with the dialog's styles, size in dialog units,
// title and font, then one item per control, each on a 4-byte boundary).
// Parse reads it bounds-checked; Serialize writes it, so the build tool and
// the reader share one definition.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Window styles the dialog builder looks at.
namespace style {
inline constexpr uint32_t kChild = 0x40000000;
inline constexpr uint32_t kVisible = 0x10000000;
inline constexpr uint32_t kDisabled = 0x08000000;
inline constexpr uint32_t kSetFont = 0x40;      // the dialog: a font follows the title
inline constexpr uint32_t kButtonTypeMask = 0xF;
inline constexpr uint32_t kPushButton = 0x0;
inline constexpr uint32_t kDefPushButton = 0x1;
inline constexpr uint32_t kCheckBox = 0x2;
inline constexpr uint32_t kAutoCheckBox = 0x3;
inline constexpr uint32_t kGroupBox = 0x7;
inline constexpr uint32_t kStaticTypeMask = 0x1F;
inline constexpr uint32_t kStaticLeft = 0x0;
inline constexpr uint32_t kStaticCenter = 0x1;
inline constexpr uint32_t kStaticRight = 0x2;
inline constexpr uint32_t kStaticEtchedHorz = 0x10;
inline constexpr uint32_t kStaticCenterImage = 0x200;  // text centred vertically
inline constexpr uint32_t kComboTypeMask = 0x3;
inline constexpr uint32_t kComboDropDownList = 0x3;
}  // namespace style

// Predefined control classes, stored as ordinals.
namespace ctlclass {
inline constexpr uint16_t kButton = 0x0080;
inline constexpr uint16_t kEdit = 0x0081;
inline constexpr uint16_t kStatic = 0x0082;
inline constexpr uint16_t kListBox = 0x0083;
inline constexpr uint16_t kScrollBar = 0x0084;
inline constexpr uint16_t kComboBox = 0x0085;
}  // namespace ctlclass
inline constexpr std::u16string_view kTrackbarClass = u"msctls_trackbar32";

// A field that is either an ordinal or a string (absent: empty name, no
// ordinal).
struct NameOrOrdinal {
  std::optional<uint16_t> ordinal;
  std::u16string name;
  bool operator==(const NameOrOrdinal&) const = default;
};

// What a control is, from its class and style.
enum class ControlKind { PushButton, CheckBox, GroupBox, Label, EtchedLine, DropDownList, Trackbar, Unsupported };

struct DialogItem {
  uint32_t helpId = 0;
  uint32_t exStyle = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  int32_t id = -1;
  NameOrOrdinal windowClass;
  NameOrOrdinal text;
  std::vector<uint8_t> extra;  // creation data
  bool operator==(const DialogItem&) const = default;

  ControlKind Kind() const;
};

struct DialogTemplate {
  uint32_t helpId = 0;
  uint32_t exStyle = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal windowClass;
  std::u16string title;
  // Present when the style has kSetFont.
  uint16_t pointSize = 0;
  uint16_t weight = 0;
  uint8_t italic = 0;
  uint8_t charset = 0;
  std::u16string typeface;
  std::vector<DialogItem> items;
  bool operator==(const DialogTemplate&) const = default;

  // Nullopt, with the offset and reason in `why`, for bytes that are not a
  // whole extended template.
  static std::optional<DialogTemplate> Parse(std::span<const uint8_t> bytes, std::string* why = nullptr);
  std::vector<uint8_t> Serialize() const;
};

// Dialog units to pixels: base units from the dialog's font, x × baseX / 4
// and y × baseY / 8 rounded to the nearest pixel (halves away from zero),
// each of x, y, width and height on its own, as the dialog manager maps them.
struct DialogBaseUnits {
  int x = 0;  // average width of the letters A-Z and a-z, rounded
  int y = 0;  // the font's line height
};
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};
int DialogUnitsToPixels(int units, int base, int divisor);
PixelRect MapDialogRect(int x, int y, int cx, int cy, DialogBaseUnits base);

}  // namespace ui
