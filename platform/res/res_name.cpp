/*
 * Compares, orders, prints and parses resource names that are either a 16-bit id or a UTF-16
 * string. Equality and ordering of strings both go through CompareIgnoringCase, which folds one
 * character at a time, so Matches and operator< agree on which names are the same.
 */
#include "platform/res/res_name.h"

#include <charconv>

#include "platform/text.h"

namespace res {

char16_t FoldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string FoldAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = FoldAscii(c);
  return out;
}

int CompareIgnoringCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
    // The folded values decide, so an underscore (0x5F) sorts after any ASCII letter: "a_" comes
    // after "AB".
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareIgnoringCase(a, b) == 0;
}

bool ResName::Matches(const ResName& other) const {
  if (is_id_ != other.is_id_) return false;
  return is_id_ ? id_ == other.id_ : EqualsIgnoringCase(name_, other.name_);
}

bool operator<(const ResName& a, const ResName& b) {
  if (a.is_id_ != b.is_id_) return !a.is_id_;
  return a.is_id_ ? a.id_ < b.id_ : CompareIgnoringCase(a.name_, b.name_) < 0;
}

std::string ResName::Describe() const {
  return is_id_ ? std::to_string(id_) : std::string("\"").append(plat::ToUtf8(name_)).append("\"");
}

std::optional<ResName> ResName::Parse(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s == "RCDATA" || s == "RT_RCDATA") return ResName(kRtRcData);
  if (s.find_first_not_of("0123456789") == std::string_view::npos) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number too big for unsigned shows in ec, and the range test drops the rest: "0" and
    // "65536" give nullopt, "007" gives id 7. Digits alone do not fall back to a string name.
    if (ec != std::errc() || end != s.data() + s.size() || value < 1 || value > 0xFFFF) return std::nullopt;
    return ResName(static_cast<uint16_t>(value));
  }
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return std::nullopt;
  }
  return ResName(plat::FromUtf8(s));
}

}  // namespace res
