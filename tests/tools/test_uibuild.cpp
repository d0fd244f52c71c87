// dp_uibuild: the program's UI sources compile to the string blocks and the
// dialog template and the tray menu the program reads, and the mistakes a source can hold are
// reported with their line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/res/program_resources.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/menu_template.h"
#include "tools/uibuild/ui_source.h"

namespace {

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened yields an
// empty string, not an error.
std::string ReadSource(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses the three program sources into one UiSource and compiles them together. The first parse
// error stops the work and returns an empty result; otherwise error receives the compile step's
// message, which is empty on success. Callers check error before they use the result.
uibuild::Compiled CompileProgramSources(std::string* error) {
  uibuild::UiSource source;
  for (const char* name : {"strings.txt", "dialogs.txt", "menus.txt"}) {
    const std::filesystem::path p = std::filesystem::path(DP_SOURCE_DIR) / "resources/ui" / name;
    *error = uibuild::ParseUiSource(ReadSource(p), name, source);
    if (!error->empty()) return {};
  }
  uibuild::Compiled c = uibuild::Compile(source);
  *error = c.error;
  return c;
}

// Looks for an exact match of type, id and language and gives null when there is none. The pointer
// points into c, so c has to outlive it.
const uibuild::CompiledResource* Find(const uibuild::Compiled& c, uint16_t type, uint16_t id, uint16_t language) {
  for (const auto& r : c.resources)
    if (r.type == type && r.id == id && r.language == language) return &r;
  return nullptr;
}

// Strings are stored in blocks of 16: block n holds ids (n - 1) * 16 to n * 16 - 1, so block 1
// holds 0 to 15 and block 20 holds 304 to 319. Each entry is a 16-bit length in characters, low
// byte first, followed by that many UTF-16 units without a terminator; an unused id is just a zero
// length.
TEST(UiBuild, TheProgramsStringsCompileToTheBlocksItEmbeds) {
  std::string error;
  const uibuild::Compiled c = CompileProgramSources(&error);
  ASSERT_EQ(error, "");
  // Block 1 by hand: 2 "QZ", 3 and 5 empty, 6 the credit; 16 entries.
  std::vector<uint8_t> block1 = {0, 0, 0, 0, 2, 0, 'Q', 0, 'Z', 0, 0, 0, 0, 0, 0, 0, 31, 0};
  // The 31 in the length above is 19 characters for the first line, 1 for the newline and 11 for
  // the second line. The text is plain ASCII, so each high byte is 0.
  for (char ch : std::string("Made with Loomcraft\nby Zentrova")) {
    block1.push_back(uint8_t(ch));
    block1.push_back(0);
  }
  // Ids 7 to 15 are unused but still written as zero lengths, because a reader finds an entry only
  // by walking past the ones before it.
  for (int i = 7; i < 16; ++i) block1.insert(block1.end(), {0, 0});
  const uibuild::CompiledResource* first = Find(c, 6, 1, 1033);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->bytes, block1);

  // Block 20 (304..319): entry 4 is 308 with its U+2019, entry 15 (319) empty.
  const uibuild::CompiledResource* b20 = Find(c, 6, 20, 1033);
  ASSERT_NE(b20, nullptr);
  std::vector<uint8_t> b = b20->bytes;
  size_t at = 0;
  std::vector<std::u16string> entries;
  // Walks the block entry by entry: read the length, step over it, collect n units, then step over
  // 2 * n bytes.
  while (at + 2 <= b.size()) {
    const size_t n = b[at] | (b[at + 1] << 8);
    at += 2;
    std::u16string s;
    for (size_t k = 0; k < n; ++k) s.push_back(char16_t(b[at + 2 * k] | (b[at + 2 * k + 1] << 8)));
    at += 2 * n;
    entries.push_back(s);
  }
  ASSERT_EQ(entries.size(), 16u);
  // Ending exactly at the size shows that no bytes are left over after the sixteenth entry.
  EXPECT_EQ(at, b.size());
  EXPECT_EQ(entries[4], u"Don\u2019t show this at startup");
  // Entry 9 of block 20 is string 304 + 9 = 313.
  EXPECT_EQ(entries[9], u"Get more wallpapers\u2026");
  EXPECT_EQ(entries[15], u"");
  for (uint16_t block : {1, 19, 20, 21}) {
    const uibuild::CompiledResource* r = Find(c, 6, block, 1033);
    ASSERT_NE(r, nullptr) << block;
    // The bytes compiled here from the sources must equal those linked into the program, which
    // catches an embedded table that no longer matches its source.
    auto embedded = res::FindProgramResource(res::ResName(uint16_t(6)), block, 1033);
    ASSERT_TRUE(embedded) << block;
    EXPECT_EQ(std::vector<uint8_t>(embedded->begin(), embedded->end()), r->bytes) << block;
    EXPECT_FALSE(res::FindProgramResource(res::ResName(uint16_t(6)), block, 0)) << "the language matches exactly";
  }
}

TEST(UiBuild, DialogOneElevenHoldsTheSixteenControls) {
  std::string error;
  const uibuild::Compiled c = CompileProgramSources(&error);
  ASSERT_EQ(error, "");
  const uibuild::CompiledResource* r = Find(c, 5, 111, 1033);
  ASSERT_NE(r, nullptr);
  auto d = ui::DialogTemplate::Parse(r->bytes, &error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->style, 0x80C808C8u);
  EXPECT_EQ(d->exStyle, 0x40000u);
  EXPECT_EQ(d->cx, 262);
  EXPECT_EQ(d->cy, 154);
  EXPECT_EQ(d->pointSize, 8);
  EXPECT_EQ(d->typeface, u"MS Shell Dlg");
  EXPECT_EQ(d->title, u"Settings");
  using K = ui::ControlKind;
  // The controls in the order the template stores them; the loop compares by index, so moving a
  // control in the source fails here. Four of them share the id -1, which the compiler accepts,
  // although it refuses a repeated id such as 5 in the mistakes test.
  const struct {
    int id;
    K kind;
    uint32_t style;
    int x, y, w, h;
  } want[] = {
      {1033, K::Label, 0x50020001, 9, 6, 242, 18},        {-1, K::EtchedLine, 0x50000010, 6, 30, 252, 1},
      {1005, K::PushButton, 0x50010000, 12, 66, 96, 18},  {1009, K::CheckBox, 0x50010003, 12, 120, 96, 8},
      {1004, K::PushButton, 0x50010000, 12, 42, 96, 18},  {2, K::PushButton, 0x50010000, 12, 90, 96, 18},
      {1007, K::CheckBox, 0x50010003, 12, 132, 102, 8},   {-1, K::GroupBox, 0x50000007, 120, 36, 132, 108},
      {1016, K::CheckBox, 0x50010003, 126, 96, 54, 8},    {1017, K::CheckBox, 0x50010003, 126, 84, 102, 8},
      {-1, K::Label, 0x50020200, 126, 48, 60, 12},        {1022, K::DropDownList, 0x50210003, 192, 49, 54, 12},
      {1020, K::Trackbar, 0x50010018, 126, 120, 120, 18}, {-1, K::Label, 0x50020000, 126, 108, 48, 8},
      {1031, K::Label, 0x50020200, 126, 66, 59, 12},      {1032, K::DropDownList, 0x50210003, 192, 66, 54, 12},
  };
  // Has to stop the test on a mismatch, since the loop below indexes both lists up to the expected
  // size.
  ASSERT_EQ(d->items.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const ui::DialogItem& item = d->items[i];
    EXPECT_EQ(item.id, want[i].id) << i;
    EXPECT_EQ(item.Kind(), want[i].kind) << i;
    EXPECT_EQ(item.style, want[i].style) << i;
    // Comparing the four numbers as one vector makes a failure print the whole rectangle.
    EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}),
              (std::vector<int>{want[i].x, want[i].y, want[i].w, want[i].h}))
        << i;
  }
  // Item 12 is the trackbar with id 1020, whose window class is stored by name; item 7 is the
  // group box.
  EXPECT_EQ(d->items[12].windowClass.name, u"msctls_trackbar32");
  EXPECT_EQ(d->items[7].text.name, u"Settings");
  // What is written reads back the same; every cut of it is refused.
  EXPECT_EQ(ui::DialogTemplate::Parse(d->Serialize()), d);
  // Every proper prefix is tried, from no bytes at all to one byte short, so each length check in
  // the parser is met.
  for (size_t n = 0; n < r->bytes.size(); ++n)
    EXPECT_FALSE(ui::DialogTemplate::Parse(std::span<const uint8_t>(r->bytes.data(), n))) << n;
  // The line has the TYPE ID FILE LANGUAGE form that modbuild::ParseManifest reads, so the two
  // tools have to agree on it.
  EXPECT_EQ(uibuild::ManifestText(c).find("5 111 dialog_111_1033.bin 1033\n") != std::string::npos, true);
}

TEST(UiBuild, MistakesAreReportedWithTheirLine) {
  const struct {
    const char* source;
    const char* error;  // a part of the message; "" for the compile step's
    const char* compileError;
  } cases[] = {
      {"STRINGTABLE 1033\n  1 \"a\"\n  1 \"b\"\nEND\n", "t.txt:3: string 1 given twice", ""},
      {"STRINGTABLE 1033\n  1 \"open\nEND\n", "t.txt:2: a text is not closed", ""},
      {"STRINGTABLE 1033\n  1 \"a\"\n", "not ended (END)", ""},
      {"ACCELERATORS 1 1033\nEND\n", "t.txt:1: expected STRINGTABLE", ""},
      {"MENU 1 1033\nEND\n", "", "menu 1 (line 1): the menu has no items"},
      {"MENU 1 1033\n  POPUP \"a\"\n  END\nEND\n", "", "a pop-up has no items"},
      {"MENU 1 1033\n  ITEM 7 \"a\"\n  POPUP \"b\"\n    ITEM 7 \"c\"\n  END\nEND\n", "", "item 7 used twice"},
      {"MENU 1 1033\n  ITEM 0 \"a\"\nEND\n", "t.txt:2: bad item id", ""},
      {"MENU 1 1033\n  POPUP \"a\"\n    ITEM 1 \"b\"\nEND\n", "t.txt:1: not ended (END)", ""},
      {"MENU 1 1033\n  CONTROL 1 BUTTON 0 0 0 1 1 \"\"\nEND\n", "t.txt:2: expected ITEM", ""},
      {"DIALOG 1 1033\n  SIZE 0 0 10 10\n  CONTROL 5 LISTVIEW 0x50000000 0 0 5 5 \"\"\nEND\n",
       "t.txt:3: unknown control class", ""},
      {"DIALOG 1 1033\n  SIZE 0 0 10 10\n  CONTROL 5 BUTTON 0x50000000 8 0 5 5 \"\"\nEND\n", "",
       "control 5: outside the dialog"},
      {"DIALOG 1 1033\n  SIZE 0 0 10 10\n  CONTROL 5 BUTTON 0x50000000 0 0 5 5 \"\"\n"
       "  CONTROL 5 BUTTON 0x50000000 0 5 5 5 \"\"\nEND\n",
       "", "control 5: id used twice"},
      {"DIALOG 1 1033\n  CAPTION \"x\"\nEND\n", "", "no SIZE"},
      {"DIALOG 1 1033\n  SIZE 0 0 10 10\nEND\nDIALOG 1 1033\n  SIZE 0 0 10 10\nEND\n", "", "given twice"},
  };
  for (const auto& c : cases) {
    uibuild::UiSource source;
    const std::string error = uibuild::ParseUiSource(c.source, "t.txt", source);
    // A non-empty parse message settles the case; compiling a source that failed to parse would
    // prove nothing.
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.source << "\n-> " << error;
      continue;
    }
    ASSERT_EQ(error, "") << c.source;
    const uibuild::Compiled compiled = uibuild::Compile(source);
    EXPECT_NE(compiled.error.find(c.compileError), std::string::npos) << c.source << "\n-> " << compiled.error;
    // A failed compile must hand out no resources, not even those finished before the mistake.
    EXPECT_TRUE(compiled.resources.empty());
  }
}

// The tray menu: every language holds the same pop-up, its labels as the
// menu shows them, read from what the program embeds.
TEST(UiBuild, MenuOneHundredTwoInEveryLanguage) {
  std::string error;
  const uibuild::Compiled c = CompileProgramSources(&error);
  ASSERT_EQ(error, "");
  using Kind = ui::MenuItem::Kind;
  // Paths here are relative to the single top-level pop-up. The four labels stand in the order of
  // the languages array below, so a language has to be added at the same place in both.
  const struct {
    ui::MenuPath path;
    Kind kind;
    uint16_t id;
    const char16_t* labels[4];  // 1033, 1031, 1034, 1036
  } rows[] = {
      {{0}, Kind::Command, 40008, {u"Settings...", u"Einstellungen", u"Ajustes...", u"Param\u00e8tres"}},
      {{1}, Kind::Popup, 0, {u"Icons", u"Symbole", u"Iconos", u"Ic\u00f4nes"}},
      {{1, 0}, Kind::Command, 40009,
       {u"Show desktop icons", u"Desktopsymbol anzeigen", u"Mostrar iconos del escritorio",
        u"Montrer les ic\u00f4nes du Bureau"}},
      {{1, 1}, Kind::Command, 40012,
       {u"Icon smoothing", u"Symbol gl\u00e4tten", u"Suavizar iconos", u"Permettre le lissage de l\u2019ic\u00f4ne"}},
      {{2}, Kind::Popup, 0,
       {u"Picture position", u"Bildposition", u"Posici\u00f3n de imagen", u"Position de l\u2019image"}},
      {{2, 0}, Kind::Command, 40014, {u"Stretch", u"Gestreckt", u"Expandir", u"\u00c9tirer"}},
      {{2, 1}, Kind::Command, 40015, {u"Fit", u"Angepasst", u"Ajustar", u"Ajuster"}},
      {{2, 2}, Kind::Command, 40016, {u"Fill", u"Gef\u00fcllt", u"Rellenar", u"Remplissage"}},
      {{3}, Kind::Command, 40001, {u"Exit", u"Beenden", u"Salir", u"Sortie"}},
      {{4}, Kind::Separator, 0, {u"", u"", u"", u""}},
      {{5}, Kind::Command, 40006,
       {u"Get more wallpapers", u"Mehr Wallpaper", u"Obtener m\u00e1s wallpapers",
        u"Obtenir d\u2019autres papiers-peints"}},
  };
  const uint16_t languages[4] = {1033, 1031, 1034, 1036};
  for (int l = 0; l < 4; ++l) {
    const uibuild::CompiledResource* r = Find(c, 4, 102, languages[l]);
    ASSERT_NE(r, nullptr) << languages[l];
    auto embedded = res::FindProgramResource(res::ResName(uint16_t(4)), 102, languages[l]);
    ASSERT_TRUE(embedded) << languages[l];
    // Stops on a mismatch, because the checks below parse the embedded bytes and not the freshly
    // compiled ones.
    ASSERT_EQ(std::vector<uint8_t>(embedded->begin(), embedded->end()), r->bytes) << languages[l];
    std::string why;
    const auto menu = ui::MenuTemplate::Parse(*embedded, &why);
    ASSERT_TRUE(menu) << why;
    ASSERT_EQ(menu->items.size(), 1u);
    const ui::MenuItem& popup = menu->items[0];
    ASSERT_EQ(popup.kind, Kind::Popup);
    // 6 entries at the first level plus 2 and 3 below them make 11, the number of rows, so an item
    // added to any language fails here even though the loop would not look at it.
    EXPECT_EQ(popup.items.size(), 6u);
    EXPECT_EQ(popup.items[1].items.size(), 2u);
    EXPECT_EQ(popup.items[2].items.size(), 3u);
    for (const auto& row : rows) {
      // Puts the index of the top-level pop-up in front: the row {1, 0} is looked up as {0, 1, 0}.
      ui::MenuPath path = {0};
      path.insert(path.end(), row.path.begin(), row.path.end());
      const ui::MenuItem* item = menu->At(path);
      ASSERT_NE(item, nullptr) << languages[l] << " " << row.id;
      EXPECT_EQ(item->kind, row.kind) << languages[l] << " " << row.id;
      EXPECT_EQ(item->id, row.id) << languages[l];
      EXPECT_EQ(item->text, row.labels[l]) << languages[l] << " " << row.id;
    }
  }
  // No menu is embedded for 1049, and the lookup must say so instead of falling back to another
  // language.
  EXPECT_FALSE(res::FindProgramResource(res::ResName(uint16_t(4)), 102, 1049));
}

// The template's bytes by hand: a pop-up with a command and a separator,
// then a last command; every cut of it, and bytes after it, are refused.
TEST(UiBuild, MenuTemplateBytes) {
  ui::MenuTemplate m;
  ui::MenuItem popup{ui::MenuItem::Kind::Popup, 0, u"P", {}};
  popup.items.push_back({ui::MenuItem::Kind::Command, 0x1234, u"a", {}});
  popup.items.push_back({ui::MenuItem::Kind::Separator, 0, u"", {}});
  m.items.push_back(popup);
  m.items.push_back({ui::MenuItem::Kind::Command, 7, u"\u00e9", {}});
  // Each item starts with 16-bit flags, 0x10 for a pop-up and 0x80 for the last item of its level.
  // A pop-up has no id field, so its text follows at once; commands and separators have an id and
  // then a text ended by a zero unit. With no item counts stored, the 0x80 flag alone tells the
  // parser where a level ends.
  const std::vector<uint8_t> bytes = {
      0, 0, 0, 0,                             // version, header size
      0x10, 0, 'P', 0, 0, 0,                  // pop-up "P"
      0, 0, 0x34, 0x12, 'a', 0, 0, 0,         // command 0x1234 "a"
      0x80, 0, 0, 0, 0, 0,                    // separator, end of the pop-up
      0x80, 0, 7, 0, 0xE9, 0, 0, 0,           // command 7, end of the menu
  };
  EXPECT_EQ(m.Serialize(), bytes);
  EXPECT_EQ(ui::MenuTemplate::Parse(bytes), m);
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(ui::MenuTemplate::Parse(std::span<const uint8_t>(bytes.data(), n))) << n;
  // One byte too many is refused as well, so Parse accepts the exact length only.
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(ui::MenuTemplate::Parse(longer));
  // Pop-ups nested past the limit are refused, not followed.
  std::vector<uint8_t> deep = {0, 0, 0, 0};
  // 0x90 is a pop-up that is also the last of its level, here with an empty text, so each group of
  // four bytes opens one more level. The loop adds kMaxDepth + 2 of them.
  for (int i = 0; i <= ui::MenuTemplate::kMaxDepth + 1; ++i) deep.insert(deep.end(), {0x90, 0, 0, 0});
  std::string why;
  EXPECT_FALSE(ui::MenuTemplate::Parse(deep, &why));
  // The data also ends without closing any level, so the message is checked to show that the depth
  // limit refused it and not the missing bytes.
  EXPECT_NE(why.find("too deep"), std::string::npos) << why;
  EXPECT_EQ(m.At({0, 1})->kind, ui::MenuItem::Kind::Separator);
  // Index 2 is one past the pop-up's two items, and in the next path item 1 is a command with
  // nothing below it; both give null.
  EXPECT_EQ(m.At({0, 2}), nullptr);
  EXPECT_EQ(m.At({1, 0}), nullptr);
}

// The tray picture: a 64 x 64 RGBA PNG, embedded as resource 1 of type 3.
TEST(UiBuild, TheTrayPictureIsA64PixelPng) {
  auto png = res::FindProgramResource(res::ResName(uint16_t(3)), 1);
  ASSERT_TRUE(png);
  const std::vector<uint8_t> b(png->begin(), png->end());
  // 33 bytes are the 8-byte signature and the whole IHDR chunk: 4 for length, 4 for type, 13 of
  // data and 4 for the checksum. The fixed offsets read below, up to 25, are therefore inside the
  // data.
  ASSERT_GT(b.size(), 33u);
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), signature);
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
  // PNG stores its integers high byte first, unlike the little-endian string, dialog and menu
  // resources above.
  const auto be32 = [&](size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
  };
  // The IHDR data starts at 16 with the width, followed by the height at 20, the bit depth at 24
  // and the colour type at 25.
  EXPECT_EQ(be32(16), 64u);
  EXPECT_EQ(be32(20), 64u);
  EXPECT_EQ(b[25], 6);  // RGBA
}

}  // namespace
