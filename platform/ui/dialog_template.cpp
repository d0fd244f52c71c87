/*
 * Turns the bytes of an extended dialog template into a DialogTemplate and back, sorts its
 * controls into the kinds the toolkit can build, and maps dialog units to pixels. Parse pulls
 * fields through a Reader that checks bounds and remembers its first failure; Serialize pushes the
 * same fields in the same order through a Writer. A change to the field order in one must be made
 * in the other. Kind looks only at class and style, so it works equally on parsed items and on
 * items filled in by code.
 */
#include "platform/ui/dialog_template.h"

namespace ui {

namespace {

constexpr uint16_t kVersion = 1;
constexpr uint16_t kSignature = 0xFFFF;
// Help id, two styles, four 16-bit coordinates and the id: 4 + 4 + 4 + 8 + 4. Class, text and
// extra count come on top, so this is a lower bound.
constexpr size_t kItemFixedBytes = 24;

// Folds ASCII letters only, which is enough for the class names compared here.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The predefined class a control names, by ordinal or by its class name.
std::optional<uint16_t> PredefinedClass(const NameOrOrdinal& c) {
  // An ordinal is passed on without a look at the table; Kind turns those it does not handle into
  // Unsupported.
  if (c.ordinal) return c.ordinal;
  static constexpr std::pair<std::u16string_view, uint16_t> kNames[] = {
      {u"button", ctlclass::kButton},       {u"edit", ctlclass::kEdit},
      {u"static", ctlclass::kStatic},       {u"listbox", ctlclass::kListBox},
      {u"scrollbar", ctlclass::kScrollBar}, {u"combobox", ctlclass::kComboBox},
  };
  for (const auto& [name, ordinal] : kNames)
    if (SameName(c.name, name)) return ordinal;
  return std::nullopt;
}

// A forward cursor over bytes it does not own. pos_ never passes the end, so the subtraction in
// the bounds checks cannot wrap. Reads return false on failure, which lets Parse chain them with
// || and stop at the first one.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Fail(const char* what) {
    // The first reason is kept, with the position where it happened; later calls, made while the
    // failure travels up, do not replace it.
    if (why_.empty()) why_ = std::string(what) + " at byte " + std::to_string(pos_);
    return false;
  }
  const std::string& Why() const { return why_; }
  size_t Pos() const { return pos_; }

  bool U8(uint8_t& v) {
    if (bytes_.size() - pos_ < 1) return Fail("ends early");
    v = bytes_[pos_++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (bytes_.size() - pos_ < 2) return Fail("ends early");
    // Put together byte by byte, low byte first, so neither the host's byte order nor the
    // alignment of the buffer matters.
    v = uint16_t(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool I16(int16_t& v) {
    uint16_t u = 0;
    if (!U16(u)) return false;
    v = int16_t(u);
    return true;
  }
  bool U32(uint32_t& v) {
    if (bytes_.size() - pos_ < 4) return Fail("ends early");
    v = uint32_t(bytes_[pos_]) | uint32_t(bytes_[pos_ + 1]) << 8 | uint32_t(bytes_[pos_ + 2]) << 16 |
        uint32_t(bytes_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  // A zero-terminated UTF-16 string that starts with `first` (already read).
  bool StringFrom(char16_t first, std::u16string& out) {
    out.clear();
    for (char16_t c = first; c != 0;) {
      out.push_back(c);
      uint16_t next = 0;
      if (!U16(next)) return Fail("a string is not terminated");
      c = next;
    }
    return true;
  }
  bool String(std::u16string& out) {
    uint16_t first = 0;
    return U16(first) && StringFrom(first, out);
  }
  bool NameOrOrd(NameOrOrdinal& out) {
    out = NameOrOrdinal{};
    uint16_t first = 0;
    if (!U16(first)) return false;
    // The first word decides: 0 is an absent field, 0xFFFF announces an ordinal, and anything else
    // is already the first character of a name. StringFrom therefore takes that word as an
    // argument.
    if (first == 0) return true;
    if (first == 0xFFFF) {
      uint16_t ordinal = 0;
      if (!U16(ordinal)) return false;
      out.ordinal = ordinal;
      return true;
    }
    return StringFrom(first, out.name);
  }
  bool Bytes(size_t n, std::vector<uint8_t>& out) {
    if (bytes_.size() - pos_ < n) return Fail("creation data ends early");
    out.assign(bytes_.begin() + std::ptrdiff_t(pos_), bytes_.begin() + std::ptrdiff_t(pos_ + n));
    pos_ += n;
    return true;
  }
  // Items start on a 4-byte boundary of the template; padding may be
  // missing after the last one.
  bool AlignTo4() {
    // Rounds up from the start of the span, not from a memory address: 5 becomes 8, while 8 stays
    // 8.
    const size_t aligned = (pos_ + 3) & ~size_t(3);
    if (aligned > bytes_.size()) return Fail("ends early");
    pos_ = aligned;
    return true;
  }
  bool AlignTo2() {
    const size_t aligned = (pos_ + 1) & ~size_t(1);
    if (aligned > bytes_.size()) return Fail("ends early");
    pos_ = aligned;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  std::string why_;
};

// The Reader's counterpart: appends little-endian fields to a growing buffer and pads with zeros,
// counted from the buffer's start.
class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    out_.push_back(uint8_t(v));
    out_.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void String(std::u16string_view s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void NameOrOrd(const NameOrOrdinal& n) {
    // The ordinal wins when both are set. An empty name writes a single zero word, which reads
    // back as an absent field.
    if (n.ordinal) {
      U16(0xFFFF);
      U16(*n.ordinal);
    } else {
      String(n.name);
    }
  }
  void AlignTo(size_t n) {
    while (out_.size() % n != 0) out_.push_back(0);
  }
  std::vector<uint8_t>& Bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace

ControlKind DialogItem::Kind() const {
  // The trackbar has no entry in the ordinal table, so it has to be caught here; below it would
  // end as Unsupported.
  if (!windowClass.ordinal && SameName(windowClass.name, kTrackbarClass)) return ControlKind::Trackbar;
  const std::optional<uint16_t> predefined = PredefinedClass(windowClass);
  if (!predefined) return ControlKind::Unsupported;
  switch (*predefined) {
    case ctlclass::kButton:
      // The mask strips the window style bits: 0x50000003 leaves 3, an automatic check box. The
      // manual kCheckBox, 2, falls to the default.
      switch (style & style::kButtonTypeMask) {
        case style::kPushButton:
        case style::kDefPushButton:
          return ControlKind::PushButton;
        case style::kAutoCheckBox:
          return ControlKind::CheckBox;
        case style::kGroupBox:
          return ControlKind::GroupBox;
        default:
          return ControlKind::Unsupported;
      }
    case ctlclass::kStatic:
      switch (style & style::kStaticTypeMask) {
        case style::kStaticLeft:
        case style::kStaticCenter:
        case style::kStaticRight:
          return ControlKind::Label;
        case style::kStaticEtchedHorz:
          return ControlKind::EtchedLine;
        default:
          return ControlKind::Unsupported;
      }
    case ctlclass::kComboBox:
      return (style & style::kComboTypeMask) == style::kComboDropDownList ? ControlKind::DropDownList
                                                                           : ControlKind::Unsupported;
    default:
      return ControlKind::Unsupported;
  }
}

// Reads header, optional font and items strictly in file order, and returns nothing at all when
// one field fails. Bytes after the last item are not looked at.
std::optional<DialogTemplate> DialogTemplate::Parse(std::span<const uint8_t> bytes, std::string* why) {
  Reader r(bytes);
  DialogTemplate t;
  auto fail = [&]() -> std::optional<DialogTemplate> {
    if (why) *why = r.Why();
    return std::nullopt;
  };
  uint16_t version = 0, signature = 0, count = 0;
  if (!r.U16(version) || !r.U16(signature)) return fail();
  if (version != kVersion || signature != kSignature) {
    r.Fail("not an extended dialog template");
    return fail();
  }
  if (!r.U32(t.helpId) || !r.U32(t.exStyle) || !r.U32(t.style) || !r.U16(count) || !r.I16(t.x) || !r.I16(t.y) ||
      !r.I16(t.cx) || !r.I16(t.cy) || !r.NameOrOrd(t.menu) || !r.NameOrOrd(t.windowClass) || !r.String(t.title))
    return fail();
  // Without this bit no font block follows the title, and the font fields keep their zero
  // defaults.
  if (t.style & style::kSetFont) {
    if (!r.U16(t.pointSize) || !r.U16(t.weight) || !r.U8(t.italic) || !r.U8(t.charset) || !r.String(t.typeface))
      return fail();
  }
  // Each item takes at least its fixed part: a count beyond the bytes left
  // fails here, before anything is reserved.
  if (size_t(count) * kItemFixedBytes > bytes.size() - r.Pos()) {
    r.Fail("more controls than bytes");
    return fail();
  }
  t.items.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    DialogItem item;
    uint32_t id = 0;
    uint16_t extraCount = 0;
    // Alignment comes before an item, not after it, so the last one needs no trailing padding.
    if (!r.AlignTo4() || !r.U32(item.helpId) || !r.U32(item.exStyle) || !r.U32(item.style) || !r.I16(item.x) ||
        !r.I16(item.y) || !r.I16(item.cx) || !r.I16(item.cy) || !r.U32(id) || !r.NameOrOrd(item.windowClass) ||
        !r.NameOrOrd(item.text) || !r.U16(extraCount))
      return fail();
    // The id is stored unsigned; 0xFFFFFFFF becomes -1, the default of DialogItem.
    item.id = int32_t(id);
    if (extraCount > 0 && (!r.AlignTo2() || !r.Bytes(extraCount, item.extra))) return fail();
    t.items.push_back(std::move(item));
  }
  return t;
}

// Writes what Parse reads. Counts and data lengths go into 16-bit fields, so items and an item's
// extra data must each stay within 65535, and a string must not contain a zero character, which
// would end it on reading.
std::vector<uint8_t> DialogTemplate::Serialize() const {
  Writer w;
  w.U16(kVersion);
  w.U16(kSignature);
  w.U32(helpId);
  w.U32(exStyle);
  w.U32(style);
  w.U16(uint16_t(items.size()));
  w.U16(uint16_t(x));
  w.U16(uint16_t(y));
  w.U16(uint16_t(cx));
  w.U16(uint16_t(cy));
  w.NameOrOrd(menu);
  w.NameOrOrd(windowClass);
  w.String(title);
  // The same test as in Parse: font fields set without this bit are not written.
  if (style & style::kSetFont) {
    w.U16(pointSize);
    w.U16(weight);
    w.U8(italic);
    w.U8(charset);
    w.String(typeface);
  }
  for (const DialogItem& item : items) {
    w.AlignTo(4);
    w.U32(item.helpId);
    w.U32(item.exStyle);
    w.U32(item.style);
    w.U16(uint16_t(item.x));
    w.U16(uint16_t(item.y));
    w.U16(uint16_t(item.cx));
    w.U16(uint16_t(item.cy));
    w.U32(uint32_t(item.id));
    w.NameOrOrd(item.windowClass);
    w.NameOrOrd(item.text);
    // No padding to two bytes is needed before the data: an item starts on a 4-byte boundary and
    // its fields up to here have even sizes.
    w.U16(uint16_t(item.extra.size()));
    w.Bytes().insert(w.Bytes().end(), item.extra.begin(), item.extra.end());
  }
  // Bytes returns a reference, so without the move the whole buffer would be copied.
  return std::move(w.Bytes());
}

int DialogUnitsToPixels(int units, int base, int divisor) {
  // Widened first, as the product of two ints may not fit an int.
  const long long product = (long long)units * base;
  const long long half = divisor / 2;
  // Integer division cuts toward zero, so a negative product is rounded as its positive twin and
  // negated: 7 units at base 6 over 4 is 10.5 and gives 11, -7 gives -11. The divisor must be
  // positive.
  const long long rounded = product >= 0 ? (product + half) / divisor : -((-product + half) / divisor);
  return int(rounded);
}

// Because sizes are rounded apart from positions, edges may shift by a pixel: with base 6, x 1 and
// width 1 both become 2, so the right edge is 4, though 2 units map to 3.
PixelRect MapDialogRect(int x, int y, int cx, int cy, DialogBaseUnits base) {
  return PixelRect{DialogUnitsToPixels(x, base.x, 4), DialogUnitsToPixels(y, base.y, 8),
                   DialogUnitsToPixels(cx, base.x, 4), DialogUnitsToPixels(cy, base.y, 8)};
}

}  // namespace ui
