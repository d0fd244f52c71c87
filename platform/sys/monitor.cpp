/*
 * Computes rectangles over a monitor list and converts the list to and from its text form.
 * ParseMonitorLayout cuts the text at commas and gives each item to ParseItem, whose readers
 * advance one shared position and stop at the first mismatch. The result is all or nothing: one
 * bad item discards the monitors read before it.
 */
#include "platform/sys/monitor.h"

#include <algorithm>

namespace sys {

Rect BoundingRect(const MonitorList& monitors) {
  if (monitors.empty()) return Rect{};
  // Starting from zeros instead would stretch the box to the origin when all monitors lie to one
  // side of it.
  Rect box = monitors.front().rect;
  for (const Monitor& m : monitors) {
    box.left = std::min(box.left, m.rect.left);
    box.top = std::min(box.top, m.rect.top);
    box.right = std::max(box.right, m.rect.right);
    box.bottom = std::max(box.bottom, m.rect.bottom);
  }
  return box;
}

// The result may match no single monitor: 1920x1080 and 1080x1920 give 1920x1920.
Rect LargestMonitorSize(const MonitorList& monitors) {
  Rect r;
  for (const Monitor& m : monitors) {
    r.right = std::max(r.right, m.rect.Width());
    r.bottom = std::max(r.bottom, m.rect.Height());
  }
  return r;
}

namespace {

// Digits only, at most `limit`; advances `pos`.
bool ReadNumber(std::string_view s, size_t& pos, int32_t limit, int32_t& out) {
  const size_t start = pos;
  int64_t v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    v = v * 10 + (s[pos] - '0');
    // Checked at every digit, so v stays near `limit` and a very long run of digits cannot
    // overflow it.
    if (v > limit) return false;
    ++pos;
  }
  if (pos == start) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool ReadOffset(std::string_view s, size_t& pos, int32_t& out) {
  if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return false;
  const bool negative = s[pos++] == '-';
  int32_t v = 0;
  if (!ReadNumber(s, pos, kMaxMonitorOffset, v)) return false;
  out = negative ? -v : v;
  return true;
}

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

bool ParseItem(std::string_view item, Monitor& m, std::string* error) {
  size_t pos = 0;
  int32_t w = 0, h = 0, x = 0, y = 0;
  const std::string quoted = std::string("\"").append(item).append("\"");
  if (!ReadNumber(item, pos, kMaxMonitorSize, w) || w == 0)
    return Fail(error, "bad width in monitor " + quoted);
  if (pos >= item.size() || item[pos++] != 'x') return Fail(error, "expected 'x' in monitor " + quoted);
  if (!ReadNumber(item, pos, kMaxMonitorSize, h) || h == 0)
    return Fail(error, "bad height in monitor " + quoted);
  if (!ReadOffset(item, pos, x) || !ReadOffset(item, pos, y))
    return Fail(error, "expected signed offsets +X+Y in monitor " + quoted);
  if (pos != item.size()) return Fail(error, "trailing text in monitor " + quoted);
  // Offset and size are each at most 32767, so the sums stay within 65534 and fit int32_t.
  m.rect = Rect{x, y, x + w, y + h};
  return true;
}

}  // namespace

std::optional<MonitorList> ParseMonitorLayout(std::string_view text, std::string* error) {
  MonitorList list;
  if (text.empty()) {
    Fail(error, "empty monitor layout");
    return std::nullopt;
  }
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    if (list.size() == kMaxMonitors) {
      Fail(error, "more than " + std::to_string(kMaxMonitors) + " monitors");
      return std::nullopt;
    }
    Monitor m;
    // A trailing comma ends here too: after "800x600+0+0," the next item starts at the end of the
    // text and is empty.
    if (item.empty()) {
      Fail(error, "empty monitor in layout");
      return std::nullopt;
    }
    if (!ParseItem(item, m, error)) return std::nullopt;
    m.primary = list.empty();
    list.push_back(std::move(m));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return list;
}

std::string FormatMonitorLayout(const MonitorList& monitors) {
  std::string out;
  // Negated as 64 bits, since the lowest int32_t has no positive counterpart in 32.
  auto sign = [](int32_t v) {
    return std::string(v < 0 ? "-" : "+").append(std::to_string(v < 0 ? -static_cast<int64_t>(v) : v));
  };
  for (const Monitor& m : monitors) {
    if (!out.empty()) out += ',';
    out += std::to_string(m.rect.Width()) + "x" + std::to_string(m.rect.Height()) + sign(m.rect.left) + sign(m.rect.top);
  }
  return out;
}

}  // namespace sys
