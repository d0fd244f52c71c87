/*
 * Turns GUIDs into braced registry text and back, and makes new version 4 ones. Create fills
 * sixteen bytes from the kernel's random source or, once RepeatableFrom has been called, from a
 * mixed counter; both paths then share the same packing, so both carry the version and variant
 * bits. The switch and the counter are process-wide atomics.
 */
#include "platform/guid.h"

#include <sys/random.h>

#include <atomic>
#include <stdexcept>

namespace plat {

namespace {
constexpr char16_t kHex[] = u"0123456789ABCDEF";

void AppendHex(std::u16string& out, uint64_t value, int digits) {
  // Highest digit first, zero-padded: 0x1A2 with four digits gives "01A2".
  for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(value >> (4 * i)) & 0xF]);
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Does no bounds check of its own; Parse has already fixed the length at 38. On failure `out`
// holds a partial value.
bool ParseHex(std::u16string_view text, size_t pos, int digits, uint64_t& out) {
  out = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[pos + i]);
    if (v < 0) return false;
    out = (out << 4) | static_cast<uint64_t>(v);
  }
  return true;
}
}  // namespace

std::u16string Guid::ToString() const {
  std::u16string s;
  s.reserve(38);
  s.push_back(u'{');
  AppendHex(s, data1, 8);
  s.push_back(u'-');
  AppendHex(s, data2, 4);
  s.push_back(u'-');
  AppendHex(s, data3, 4);
  s.push_back(u'-');
  AppendHex(s, data4[0], 2);
  AppendHex(s, data4[1], 2);
  s.push_back(u'-');
  for (int i = 2; i < 8; ++i) AppendHex(s, data4[i], 2);
  s.push_back(u'}');
  return s;
}

std::optional<Guid> Guid::Parse(std::u16string_view t) {
  if (t.size() != 38 || t[0] != u'{' || t[9] != u'-' || t[14] != u'-' || t[19] != u'-' ||
      t[24] != u'-' || t[37] != u'}')
    return std::nullopt;
  Guid g;
  uint64_t v = 0;
  if (!ParseHex(t, 1, 8, v)) return std::nullopt;
  g.data1 = static_cast<uint32_t>(v);
  if (!ParseHex(t, 10, 4, v)) return std::nullopt;
  g.data2 = static_cast<uint16_t>(v);
  if (!ParseHex(t, 15, 4, v)) return std::nullopt;
  g.data3 = static_cast<uint16_t>(v);
  // Position 24 is a hyphen, so the third byte starts at 25.
  static constexpr size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(t, kBytePos[i], 2, v)) return std::nullopt;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

namespace {

std::atomic<bool> g_repeatable{false};
std::atomic<uint64_t> g_next{0};

// splitmix64: each value of the counter to 64 well-mixed bits.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

void Guid::RepeatableFrom(uint64_t seed) {
  // Set before the flag, so a thread that sees the flag also sees the seeded counter. Seed 5
  // starts at 10, and the first GUID mixes 10 and 11.
  g_next = seed * 2;
  g_repeatable = true;
}

Guid Guid::Create() {
  uint8_t b[16];
  if (g_repeatable) {
    // Taking both values in one atomic step keeps concurrent calls from sharing a half.
    const uint64_t n = g_next.fetch_add(2);
    for (int half = 0; half < 2; ++half) {
      const uint64_t v = Mix(n + uint64_t(half));
      for (int i = 0; i < 8; ++i) b[half * 8 + i] = uint8_t(v >> (8 * i));
    }
  } else {
    size_t got = 0;
    while (got < sizeof b) {
      // May deliver fewer bytes than asked, hence the loop.
      ssize_t n = getrandom(b + got, sizeof b - got, 0);
      if (n <= 0) throw std::runtime_error("no random source for a GUID");
      got += static_cast<size_t>(n);
    }
  }
  Guid g;
  // High byte first, so ToString prints the bytes in the order of `b`.
  g.data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  g.data2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
  // The top four bits become version 4: bytes AB CD give 0x4BCD.
  g.data3 = static_cast<uint16_t>(((b[6] << 8 | b[7]) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
  // The top two bits become binary 10, the standard variant: 0xFF turns into 0xBF.
  g.data4[0] = static_cast<uint8_t>((g.data4[0] & 0x3F) | 0x80);
  return g;
}

}  // namespace plat
