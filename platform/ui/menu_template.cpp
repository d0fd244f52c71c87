/*
 * Turns menu template bytes into a tree of items and back. Parse checks the header and lets Reader
 * walk the items level by level, recursing into pop-ups; the first failure records its offset and
 * reason and unwinds as false through the whole recursion. Serialize is the mirror image, and
 * PutLevel has to write what Level accepts.
 */
#include "platform/ui/menu_template.h"

namespace ui {

namespace {

class Reader {
 public:
  Reader(std::span<const uint8_t> bytes, std::string* why) : bytes_(bytes), why_(why) {}

  bool U16(uint16_t& v) {
    // A failed read does not move at_, so the reported offset is where the missing value should
    // start.
    if (at_ + 2 > bytes_.size()) return Fail("cut short");
    v = uint16_t(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool Text(std::u16string& out) {
    out.clear();
    for (;;) {
      uint16_t c = 0;
      if (!U16(c)) return false;
      if (c == 0) return true;
      out.push_back(char16_t(c));
    }
  }
  // depth is 0 for the top level, so with kMaxDepth 8 eight nested pop-ups pass and a ninth fails.
  // Each round reads an item before it looks at the end flag, so an accepted level has at least
  // one item.
  bool Level(std::vector<MenuItem>& out, int depth) {
    if (depth > MenuTemplate::kMaxDepth) return Fail("pop-ups nested too deep");
    for (;;) {
      uint16_t flags = 0;
      if (!U16(flags)) return false;
      MenuItem item;
      if (flags & menuflag::kPopup) {
        item.kind = MenuItem::Kind::Popup;
        if (!Text(item.text) || !Level(item.items, depth + 1)) return false;
      } else {
        if (!U16(item.id) || !Text(item.text)) return false;
        // A command with id 0 and no text is a separator too; PutLevel writes separators in that
        // form, without kSeparator.
        if ((flags & menuflag::kSeparator) || (item.id == 0 && item.text.empty())) {
          item.kind = MenuItem::Kind::Separator;
          item.id = 0;
          item.text.clear();
        }
      }
      out.push_back(std::move(item));
      if (flags & menuflag::kEnd) return true;
    }
  }
  bool Fail(const char* what) {
    if (why_) *why_ = "at " + std::to_string(at_) + ": " + what;
    return false;
  }
  size_t At() const { return at_; }
  size_t Size() const { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  std::string* why_;
  size_t at_ = 0;
};

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
  for (char16_t c : text) PutU16(out, uint16_t(c));
  PutU16(out, 0);
}

bool Writable(const MenuItem& item) { return item.kind != MenuItem::Kind::Popup || !item.items.empty(); }

void PutLevel(std::vector<uint8_t>& out, const std::vector<MenuItem>& items) {
  // The end flag belongs on the last item written, not the last in the list: for a command, a
  // command and an empty pop-up, last is 1.
  size_t last = items.size();
  for (size_t i = 0; i < items.size(); ++i)
    if (Writable(items[i])) last = i;
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (!Writable(item)) continue;
    const uint16_t end = i == last ? menuflag::kEnd : 0;
    if (item.kind == MenuItem::Kind::Popup) {
      PutU16(out, menuflag::kPopup | end);
      PutText(out, item.text);
      PutLevel(out, item.items);
    } else if (item.kind == MenuItem::Kind::Separator) {
      PutU16(out, end);
      PutU16(out, 0);
      PutText(out, u"");
    } else {
      PutU16(out, end);
      PutU16(out, item.id);
      PutText(out, item.text);
    }
  }
}

}  // namespace

std::optional<MenuTemplate> MenuTemplate::Parse(std::span<const uint8_t> bytes, std::string* why) {
  Reader r(bytes, why);
  uint16_t version = 0, header = 0;
  if (!r.U16(version) || !r.U16(header)) return std::nullopt;
  if (version != 0 || header != 0) {
    r.Fail("not a standard menu template");
    return std::nullopt;
  }
  MenuTemplate menu;
  if (!r.Level(menu.items, 0)) return std::nullopt;
  if (r.At() != r.Size()) {
    r.Fail("bytes after the menu's end");
    return std::nullopt;
  }
  return menu;
}

std::vector<uint8_t> MenuTemplate::Serialize() const {
  std::vector<uint8_t> out;
  PutU16(out, 0);
  PutU16(out, 0);
  PutLevel(out, items);
  return out;
}

// An empty path gives null. The pointer leads into this template's items and may not survive a
// change to them.
const MenuItem* MenuTemplate::At(std::span<const int> path) const {
  const std::vector<MenuItem>* level = &items;
  const MenuItem* item = nullptr;
  for (const int index : path) {
    if (!level || index < 0 || size_t(index) >= level->size()) return nullptr;
    item = &(*level)[size_t(index)];
    level = &item->items;
  }
  return item;
}

}  // namespace ui
