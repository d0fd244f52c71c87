#pragma once
// dp_uibuild's language: the program's user-interface resources written as
// text, and their compiled forms.
//
//   STRINGTABLE LANGUAGE
//     ID  "TEXT"
//   END
//
//   DIALOG ID LANGUAGE
//     STYLE    0x80C808C8
//     EXSTYLE  0x00040000
//     SIZE     X Y WIDTH HEIGHT           (dialog units)
//     FONT     POINTS "TYPEFACE"
//     CAPTION  "TITLE"
//     CONTROL  ID CLASS STYLE X Y WIDTH HEIGHT "TEXT"
//   END
//
//   MENU ID LANGUAGE
//     POPUP "TEXT"                       (its items follow, up to END)
//       ITEM ID "TEXT"
//       SEPARATOR
//     END
//   END
//
// Numbers are decimal or 0x hex (ids of controls may be -1). CLASS is BUTTON,
// STATIC, COMBOBOX (the predefined classes) or a quoted class name. TEXT is
// UTF-8 with the escapes \n, \t, \" and \\. '#' starts a comment outside
// quotes.
//
// A string table becomes blocks of 16 entries (type 6, block id / 16 + 1,
// each entry a 16-bit length and that many UTF-16 units); a dialog an
// extended dialog template (type 5); a menu a standard menu template
// (type 4).
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/menu_template.h"

namespace uibuild {

inline constexpr uint16_t kRtMenu = 4;
inline constexpr uint16_t kRtDialog = 5;
inline constexpr uint16_t kRtString = 6;

struct StringTable {
  uint16_t language = 0;
  std::map<uint16_t, std::u16string> strings;
  std::map<uint16_t, int> lines;  // where each was given
};

struct DialogResource {
  uint16_t id = 0;
  uint16_t language = 0;
  int line = 0;
  ui::DialogTemplate dialog;
  bool hasSize = false;
};

struct MenuResource {
  uint16_t id = 0;
  uint16_t language = 0;
  int line = 0;
  ui::MenuTemplate menu;
};

struct UiSource {
  std::vector<StringTable> tables;
  std::vector<DialogResource> dialogs;
  std::vector<MenuResource> menus;
};

// Adds what `text` describes to `into`; "" or "NAME:LINE: what is wrong".
std::string ParseUiSource(std::string_view text, std::string_view name, UiSource& into);

struct CompiledResource {
  uint16_t type = 0;
  uint16_t id = 0;
  uint16_t language = 0;
  std::string file;  // a bare file name
  std::vector<uint8_t> bytes;
};

struct Compiled {
  std::vector<CompiledResource> resources;
  std::string error;
};

// Checks the whole source (one resource per type, id and language; string
// ids once per table; dialog controls of known kinds inside the dialog, ids
// used once apart from -1; menus and their pop-ups not empty, command ids
// other than 0 and used once in a menu) and compiles it.
Compiled Compile(const UiSource& source);

// One block of a string table.
std::vector<uint8_t> StringBlock(const std::array<std::u16string, 16>& entries);
// The list for dp_embed, in the module manifest's form (TYPE ID FILE LANGUAGE).
std::string ManifestText(const Compiled& compiled);

}  // namespace uibuild
