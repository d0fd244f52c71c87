#include "tools/uibuild/ui_source.h"

#include <charconv>
#include <optional>
#include <set>
#include <tuple>

#include "platform/text.h"

namespace uibuild {

namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

// The tokens of one line: words, and quoted texts with their escapes undone.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& why) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          t.text += d;
          continue;
        }
        if (i >= line.size()) break;
        switch (line[i++]) {
          case 'n': t.text += '\n'; break;
          case 't': t.text += '\t'; break;
          case '"': t.text += '"'; break;
          case '\\': t.text += '\\'; break;
          default:
            why = "unknown escape in a text";
            return false;
        }
      }
      if (!closed) {
        why = "a text is not closed";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#' &&
             line[i] != '"')
        t.text += line[i++];
    }
    out.push_back(std::move(t));
  }
  return true;
}

std::optional<int64_t> Number(const Token& t) {
  if (t.quoted || t.text.empty()) return std::nullopt;
  std::string_view s = t.text;
  bool negative = false;
  if (s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty() || v > 0xFFFFFFFFull) return std::nullopt;
  return negative ? -int64_t(v) : int64_t(v);
}

bool InRange(std::optional<int64_t> v, int64_t lo, int64_t hi) { return v && *v >= lo && *v <= hi; }

// UTF-8 to the resource's UTF-16; false for bytes that are not UTF-8.
bool Utf16(const std::string& text, std::u16string& out) {
  out = plat::FromUtf8(text);
  const bool hadReplacement = text.find("\xEF\xBF\xBD") != std::string::npos;
  return hadReplacement || out.find(u'\uFFFD') == std::u16string::npos;
}

std::optional<ui::NameOrOrdinal> ControlClass(const Token& t) {
  ui::NameOrOrdinal c;
  if (t.quoted) {
    if (t.text.empty()) return std::nullopt;
    c.name = plat::FromUtf8(t.text);
    return c;
  }
  if (t.text == "BUTTON") c.ordinal = ui::ctlclass::kButton;
  else if (t.text == "STATIC") c.ordinal = ui::ctlclass::kStatic;
  else if (t.text == "COMBOBOX") c.ordinal = ui::ctlclass::kComboBox;
  else if (t.text == "EDIT") c.ordinal = ui::ctlclass::kEdit;
  else if (t.text == "LISTBOX") c.ordinal = ui::ctlclass::kListBox;
  else return std::nullopt;
  return c;
}

}  // namespace

std::string ParseUiSource(std::string_view text, std::string_view name, UiSource& into) {
  enum class In { Nothing, Strings, Dialog, Menu } in = In::Nothing;
  // The menu's open levels, innermost last.
  std::vector<std::vector<ui::MenuItem>*> levels;
  int number = 0;
  int opened = 0;
  std::vector<Token> tokens;
  auto fail = [&](const std::string& what) { return std::string(name) + ":" + std::to_string(number) + ": " + what; };
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const std::string_view line : lines) {
    ++number;
    std::string why;
    if (!Tokenize(line, tokens, why)) return fail(why);
    if (tokens.empty()) continue;
    const std::string& word = tokens[0].quoted ? std::string() : tokens[0].text;
    const size_t n = tokens.size();
    if (in == In::Nothing) {
      if (word == "STRINGTABLE" && n == 2 && InRange(Number(tokens[1]), 0, 0xFFFF)) {
        into.tables.push_back(StringTable{uint16_t(*Number(tokens[1])), {}, {}});
        in = In::Strings;
      } else if (word == "DIALOG" && n == 3 && InRange(Number(tokens[1]), 1, 0xFFFF) &&
                 InRange(Number(tokens[2]), 0, 0xFFFF)) {
        DialogResource d;
        d.id = uint16_t(*Number(tokens[1]));
        d.language = uint16_t(*Number(tokens[2]));
        d.line = number;
        into.dialogs.push_back(std::move(d));
        in = In::Dialog;
      } else if (word == "MENU" && n == 3 && InRange(Number(tokens[1]), 1, 0xFFFF) &&
                 InRange(Number(tokens[2]), 0, 0xFFFF)) {
        MenuResource m;
        m.id = uint16_t(*Number(tokens[1]));
        m.language = uint16_t(*Number(tokens[2]));
        m.line = number;
        into.menus.push_back(std::move(m));
        levels.assign(1, &into.menus.back().menu.items);
        in = In::Menu;
      } else {
        return fail("expected STRINGTABLE LANGUAGE, DIALOG ID LANGUAGE or MENU ID LANGUAGE");
      }
      opened = number;
    } else if (word == "END" && n == 1) {
      if (in == In::Menu && levels.size() > 1) {
        levels.pop_back();
        continue;
      }
      in = In::Nothing;
    } else if (in == In::Menu) {
      std::vector<ui::MenuItem>& level = *levels.back();
      ui::MenuItem item;
      if (word == "ITEM" && n == 3 && tokens[2].quoted) {
        if (!InRange(Number(tokens[1]), 1, 0xFFFF)) return fail("bad item id (1..65535)");
        item.id = uint16_t(*Number(tokens[1]));
        if (!Utf16(tokens[2].text, item.text)) return fail("the text is not UTF-8");
        level.push_back(std::move(item));
      } else if (word == "SEPARATOR" && n == 1) {
        item.kind = ui::MenuItem::Kind::Separator;
        level.push_back(std::move(item));
      } else if (word == "POPUP" && n == 2 && tokens[1].quoted) {
        if (int(levels.size()) > ui::MenuTemplate::kMaxDepth) return fail("pop-ups nested too deep");
        item.kind = ui::MenuItem::Kind::Popup;
        if (!Utf16(tokens[1].text, item.text)) return fail("the text is not UTF-8");
        level.push_back(std::move(item));
        levels.push_back(&level.back().items);
      } else {
        return fail("expected ITEM ID \"TEXT\", SEPARATOR, POPUP \"TEXT\" or END");
      }
    } else if (in == In::Strings) {
      if (n != 2 || !tokens[1].quoted || !InRange(Number(tokens[0]), 0, 0xFFFF))
        return fail("expected ID \"TEXT\" (id 0..65535)");
      StringTable& table = into.tables.back();
      const uint16_t id = uint16_t(*Number(tokens[0]));
      std::u16string s;
      if (!Utf16(tokens[1].text, s)) return fail("the text is not UTF-8");
      if (s.size() > 0xFFFF) return fail("the text is too long");
      if (!table.strings.emplace(id, std::move(s)).second) return fail("string " + std::to_string(id) + " given twice");
      table.lines[id] = number;
    } else {
      ui::DialogTemplate& d = into.dialogs.back().dialog;
      if (word == "STYLE" && n == 2 && InRange(Number(tokens[1]), 0, 0xFFFFFFFF)) {
        d.style = uint32_t(*Number(tokens[1]));
      } else if (word == "EXSTYLE" && n == 2 && InRange(Number(tokens[1]), 0, 0xFFFFFFFF)) {
        d.exStyle = uint32_t(*Number(tokens[1]));
      } else if (word == "SIZE" && n == 5) {
        for (size_t k = 1; k < 5; ++k)
          if (!InRange(Number(tokens[k]), k < 3 ? -32768 : 1, 32767)) return fail("bad SIZE X Y WIDTH HEIGHT");
        d.x = int16_t(*Number(tokens[1]));
        d.y = int16_t(*Number(tokens[2]));
        d.cx = int16_t(*Number(tokens[3]));
        d.cy = int16_t(*Number(tokens[4]));
        into.dialogs.back().hasSize = true;
      } else if (word == "FONT" && n == 3 && InRange(Number(tokens[1]), 1, 0xFFFF) && tokens[2].quoted) {
        d.pointSize = uint16_t(*Number(tokens[1]));
        if (!Utf16(tokens[2].text, d.typeface)) return fail("the typeface is not UTF-8");
        d.style |= ui::style::kSetFont;
      } else if (word == "CAPTION" && n == 2 && tokens[1].quoted) {
        if (!Utf16(tokens[1].text, d.title)) return fail("the caption is not UTF-8");
      } else if (word == "CONTROL" && n == 9 && tokens[8].quoted) {
        ui::DialogItem item;
        const auto id = Number(tokens[1]);
        if (!InRange(id, -1, 0xFFFF)) return fail("bad control id (-1..65535)");
        item.id = int32_t(*id);
        const auto cls = ControlClass(tokens[2]);
        if (!cls) return fail("unknown control class \"" + tokens[2].text + "\"");
        item.windowClass = *cls;
        if (!InRange(Number(tokens[3]), 0, 0xFFFFFFFF)) return fail("bad control style");
        item.style = uint32_t(*Number(tokens[3]));
        for (size_t k = 4; k < 8; ++k)
          if (!InRange(Number(tokens[k]), k < 6 ? 0 : 1, 32767)) return fail("bad control rectangle");
        item.x = int16_t(*Number(tokens[4]));
        item.y = int16_t(*Number(tokens[5]));
        item.cx = int16_t(*Number(tokens[6]));
        item.cy = int16_t(*Number(tokens[7]));
        if (!Utf16(tokens[8].text, item.text.name)) return fail("the text is not UTF-8");
        d.items.push_back(std::move(item));
      } else {
        return fail("expected STYLE, EXSTYLE, SIZE, FONT, CAPTION, CONTROL or END");
      }
    }
  }
  if (in != In::Nothing) {
    number = opened;
    return fail("not ended (END)");
  }
  return {};
}

std::vector<uint8_t> StringBlock(const std::array<std::u16string, 16>& entries) {
  std::vector<uint8_t> out;
  for (const std::u16string& s : entries) {
    out.push_back(uint8_t(s.size()));
    out.push_back(uint8_t(s.size() >> 8));
    for (char16_t c : s) {
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
    }
  }
  return out;
}

Compiled Compile(const UiSource& source) {
  Compiled out;
  std::set<std::tuple<uint16_t, uint16_t, uint16_t>> keys;
  auto add = [&](CompiledResource r) -> bool {
    if (!keys.insert({r.type, r.id, r.language}).second) return false;
    out.resources.push_back(std::move(r));
    return true;
  };
  auto fail = [&](const std::string& what) {
    out.resources.clear();
    out.error = what;
    return out;
  };

  for (const StringTable& table : source.tables) {
    std::map<uint16_t, std::array<std::u16string, 16>> blocks;
    for (const auto& [id, text] : table.strings) blocks[uint16_t(id / 16 + 1)][id % 16] = text;
    for (const auto& [block, entries] : blocks) {
      CompiledResource r{kRtString, block, table.language,
                         "string_" + std::to_string(table.language) + "_" + std::to_string(block) + ".bin",
                         StringBlock(entries)};
      if (!add(std::move(r)))
        return fail("string table " + std::to_string(table.language) + " given twice (block " +
                    std::to_string(block) + ")");
    }
  }

  for (const DialogResource& d : source.dialogs) {
    const std::string where = "dialog " + std::to_string(d.id) + " (line " + std::to_string(d.line) + ")";
    if (!d.hasSize) return fail(where + ": no SIZE");
    std::set<int32_t> ids;
    for (const ui::DialogItem& item : d.dialog.items) {
      const std::string control = where + ", control " + std::to_string(item.id);
      if (item.Kind() == ui::ControlKind::Unsupported) return fail(control + ": a kind of control that is not built");
      if ((item.style & ui::style::kChild) == 0) return fail(control + ": not a child window");
      if (item.x + item.cx > d.dialog.cx || item.y + item.cy > d.dialog.cy)
        return fail(control + ": outside the dialog");
      if (item.id != -1 && !ids.insert(item.id).second) return fail(control + ": id used twice");
    }
    CompiledResource r{kRtDialog, d.id, d.language,
                       "dialog_" + std::to_string(d.id) + "_" + std::to_string(d.language) + ".bin",
                       d.dialog.Serialize()};
    if (!add(std::move(r))) return fail(where + ": given twice");
  }

  for (const MenuResource& m : source.menus) {
    const std::string where = "menu " + std::to_string(m.id) + " (line " + std::to_string(m.line) + ")";
    std::set<uint16_t> ids;
    std::string error;
    auto check = [&](auto& self, const std::vector<ui::MenuItem>& level, const std::string& what) -> bool {
      if (level.empty()) {
        error = where + ": " + what + " has no items";
        return false;
      }
      for (const ui::MenuItem& item : level) {
        if (item.kind == ui::MenuItem::Kind::Popup && !self(self, item.items, "a pop-up")) return false;
        if (item.kind == ui::MenuItem::Kind::Command && !ids.insert(item.id).second) {
          error = where + ": item " + std::to_string(item.id) + " used twice";
          return false;
        }
      }
      return true;
    };
    if (!check(check, m.menu.items, "the menu")) return fail(error);
    CompiledResource r{kRtMenu, m.id, m.language,
                       "menu_" + std::to_string(m.id) + "_" + std::to_string(m.language) + ".bin",
                       m.menu.Serialize()};
    if (!add(std::move(r))) return fail(where + ": given twice");
  }
  return out;
}

std::string ManifestText(const Compiled& compiled) {
  std::string s = "# Generated by dp_uibuild; do not edit.\n";
  for (const CompiledResource& r : compiled.resources)
    s += std::to_string(r.type) + " " + std::to_string(r.id) + " " + r.file + " " + std::to_string(r.language) + "\n";
  return s;
}

}  // namespace uibuild
