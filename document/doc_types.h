#pragma once
// Value types every record uses.
#include <compare>
#include <cstdint>
#include <string>
#include <utility>

using tpx_string = std::u16string;

// Two 32-bit values, first then second.
using DocPair = std::pair<uint32_t, uint32_t>;

// A resource's identity: a file path or a module file name, and an id.
// Ordered by name, then id.
struct FileLinkKey {
  tpx_string name;
  int64_t id = 0;

  auto operator<=>(const FileLinkKey&) const = default;
  bool operator==(const FileLinkKey&) const = default;
};
