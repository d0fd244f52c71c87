// dp_uibuild: the program's UI sources compile to the string blocks and the
// dialog template the program reads, and the mistakes a source can hold are
// reported with their line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/res/program_resources.h"
#include "platform/ui/dialog_template.h"
#include "tools/uibuild/ui_source.h"

namespace {

std::string ReadSource(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uibuild::Compiled CompileProgramSources(std::string* error) {
  uibuild::UiSource source;
  for (const char* name : {"strings.txt", "dialogs.txt"}) {
    const std::filesystem::path p = std::filesystem::path(DP_SOURCE_DIR) / "resources/ui" / name;
    *error = uibuild::ParseUiSource(ReadSource(p), name, source);
    if (!error->empty()) return {};
  }
  uibuild::Compiled c = uibuild::Compile(source);
  *error = c.error;
  return c;
}

const uibuild::CompiledResource* Find(const uibuild::Compiled& c, uint16_t type, uint16_t id, uint16_t language) {
  for (const auto& r : c.resources)
    if (r.type == type && r.id == id && r.language == language) return &r;
  return nullptr;
}

TEST(UiBuild, TheProgramsStringsCompileToTheBlocksItEmbeds) {
  std::string error;
  const uibuild::Compiled c = CompileProgramSources(&error);
  ASSERT_EQ(error, "");
  // Block 1 by hand: 2 "QZ", 3 and 5 empty, 6 the credit; 16 entries.
  std::vector<uint8_t> block1 = {0, 0, 0, 0, 2, 0, 'Q', 0, 'Z', 0, 0, 0, 0, 0, 0, 0, 31, 0};
  for (char ch : std::string("Made with Loomcraft\nby Zentrova")) {
    block1.push_back(uint8_t(ch));
    block1.push_back(0);
  }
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
  while (at + 2 <= b.size()) {
    const size_t n = b[at] | (b[at + 1] << 8);
    at += 2;
    std::u16string s;
    for (size_t k = 0; k < n; ++k) s.push_back(char16_t(b[at + 2 * k] | (b[at + 2 * k + 1] << 8)));
    at += 2 * n;
    entries.push_back(s);
  }
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(at, b.size());
  EXPECT_EQ(entries[4], u"Don\u2019t show this at startup");
  EXPECT_EQ(entries[9], u"Get more wallpapers\u2026");
  EXPECT_EQ(entries[15], u"");
  for (uint16_t block : {1, 19, 20, 21}) {
    const uibuild::CompiledResource* r = Find(c, 6, block, 1033);
    ASSERT_NE(r, nullptr) << block;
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
  ASSERT_EQ(d->items.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const ui::DialogItem& item = d->items[i];
    EXPECT_EQ(item.id, want[i].id) << i;
    EXPECT_EQ(item.Kind(), want[i].kind) << i;
    EXPECT_EQ(item.style, want[i].style) << i;
    EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}),
              (std::vector<int>{want[i].x, want[i].y, want[i].w, want[i].h}))
        << i;
  }
  EXPECT_EQ(d->items[12].windowClass.name, u"msctls_trackbar32");
  EXPECT_EQ(d->items[7].text.name, u"Settings");
  // What is written reads back the same; every cut of it is refused.
  EXPECT_EQ(ui::DialogTemplate::Parse(d->Serialize()), d);
  for (size_t n = 0; n < r->bytes.size(); ++n)
    EXPECT_FALSE(ui::DialogTemplate::Parse(std::span<const uint8_t>(r->bytes.data(), n))) << n;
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
      {"MENU 1 1033\nEND\n", "t.txt:1: expected STRINGTABLE", ""},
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
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.source << "\n-> " << error;
      continue;
    }
    ASSERT_EQ(error, "") << c.source;
    const uibuild::Compiled compiled = uibuild::Compile(source);
    EXPECT_NE(compiled.error.find(c.compileError), std::string::npos) << c.source << "\n-> " << compiled.error;
    EXPECT_TRUE(compiled.resources.empty());
  }
}

}  // namespace
