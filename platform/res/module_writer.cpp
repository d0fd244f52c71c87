/*
 * Turns a list of resources into the bytes of a PE file in two passes over the same sorted maps.
 * The first pass adds up the regions of the tree and so fixes where entries, strings and data
 * begin; the second writes the headers and then the tree, moving a cursor through each region.
 * Both passes must use the same size formulas, because the buffer is allocated once from the first
 * pass's total. The maps point at the caller's blobs, which are copied only into the final buffer.
 */
#include "platform/res/module_writer.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/res/pe_module.h"

namespace res {

namespace {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kRsrcRva = kSectionAlignment;
constexpr uint32_t kPeOffset = 0x40;  // no DOS stub: the module is never run

// Rounds up to a multiple of a: with a = 0x200, 0x201 gives 0x400, while 0x200 and 0 stay as they
// are.
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// Little-endian stores at absolute offsets. Nothing is appended or bounds-checked, so the vector
// must already have its final size.
class Out {
 public:
  explicit Out(std::vector<uint8_t>& b) : b_(b) {}
  void Put16(size_t at, uint32_t v) {
    b_[at] = static_cast<uint8_t>(v);
    b_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }
  void Put64(size_t at, uint64_t v) {
    Put32(at, static_cast<uint32_t>(v));
    Put32(at + 4, static_cast<uint32_t>(v >> 32));
  }

 private:
  std::vector<uint8_t>& b_;
};

// Overloaded so that put_dir can count the named keys of type, item and language maps alike.
bool IsNamed(const ResName& n) { return !n.IsId(); }
bool IsNamed(uint16_t) { return false; }  // languages are ids

struct NameLess {
  bool operator()(const ResName& a, const ResName& b) const { return a < b; }
};

using LanguageMap = std::map<uint16_t, const std::vector<uint8_t>*>;
using ItemMap = std::map<ResName, LanguageMap, NameLess>;
using TypeMap = std::map<ResName, ItemMap, NameLess>;

}  // namespace

WriteResult WriteResourceModule(const std::vector<ModuleResource>& resources, PeFormat format) {
  TypeMap types;
  for (const ModuleResource& r : resources) {
    // The tree stores a name's length in 16 bits.
    if (!r.type.IsId() && r.type.Name().size() > 0xFFFF) return {{}, "type name too long"};
    if (!r.name.IsId() && r.name.Name().size() > 0xFFFF) return {{}, "resource name too long"};
    // Limiting each blob here keeps the 64-bit sums below from wrapping before the total is
    // checked.
    if (r.data.size() > kMaxModuleFileSize) return {{}, "resource too big"};
    // A name that compares equal to an earlier one joins its entry, and the map keeps the key it
    // was first given.
    LanguageMap& langs = types[r.type][r.name];
    if (!langs.emplace(r.language, &r.data).second)
      return {{}, "resource " + r.type.Describe() + " " + r.name.Describe() + " language " +
                      std::to_string(r.language) + " given twice"};
  }

  // Tree layout: the root, the type directories, the language directories,
  // the data entries, the strings, then the data (8-byte aligned).
  auto dir_bytes = [](size_t n) { return 16 + 8 * static_cast<uint64_t>(n); };
  uint64_t size = dir_bytes(types.size());
  size_t item_count = 0, language_count = 0;
  for (auto& [t, items] : types) {
    size += dir_bytes(items.size());
    item_count += items.size();
    for (auto& [n, langs] : items) language_count += langs.size();
  }
  for (auto& [t, items] : types)
    for (auto& [n, langs] : items) size += dir_bytes(langs.size());
  // One type, item and language, all ids: three directories of 24 bytes put the entries at 72 and
  // the strings at 88. No strings are needed, so the data also starts at 88.
  const uint64_t entries_at = size;
  size += 16 * static_cast<uint64_t>(language_count);
  const uint64_t strings_at = size;
  // A stored name is a 16-bit length and its UTF-16 units, without a terminator; an id lives in
  // the directory entry itself and takes no room here.
  auto string_bytes = [](const ResName& n) { return n.IsId() ? 0 : 2 + 2 * static_cast<uint64_t>(n.Name().size()); };
  for (auto& [t, items] : types) {
    size += string_bytes(t);
    for (auto& [n, langs] : items) size += string_bytes(n);
  }
  size = AlignUp(size, 8);
  const uint64_t data_at = size;
  for (auto& [t, items] : types)
    for (auto& [n, langs] : items)
      for (auto& [l, data] : langs) size = AlignUp(size + data->size(), 8);
  (void)item_count;

  const bool plus = format == PeFormat::kPe32Plus;
  const uint32_t optional_size = plus ? 240 : 224;
  // Either format fits one alignment unit: 352 bytes for PE32 and 368 for PE32+ both round up to
  // 0x200.
  const uint32_t headers = static_cast<uint32_t>(AlignUp(kPeOffset + 4 + 20 + optional_size + 40, kFileAlignment));
  const uint64_t raw_size = AlignUp(size, kFileAlignment);
  // The limit also keeps tree offsets below bit 31, which the directory entries use as a flag.
  if (headers + raw_size > kMaxModuleFileSize) return {{}, "module too big"};

  // Zero-filled, so header fields, code pages and padding not written below read as zero.
  std::vector<uint8_t> bytes(headers + raw_size, 0);
  Out out(bytes);

  // Headers.
  bytes[0] = 'M', bytes[1] = 'Z';
  out.Put32(0x3C, kPeOffset);
  std::memcpy(bytes.data() + kPeOffset, "PE\0\0", 4);
  const size_t coff = kPeOffset + 4;
  out.Put16(coff, plus ? 0x8664 : 0x014C);  // x64 or i386
  out.Put16(coff + 2, 1);                   // one section
  out.Put16(coff + 16, optional_size);
  out.Put16(coff + 18, plus ? 0x2022 : 0x2102);  // executable image, DLL (+ large address / 32-bit)
  const size_t opt = coff + 20;
  const uint32_t image_size = static_cast<uint32_t>(kRsrcRva + AlignUp(std::max<uint64_t>(size, 1), kSectionAlignment));
  out.Put16(opt, plus ? 0x20B : 0x10B);
  bytes[opt + 2] = 14;                                   // linker version
  out.Put32(opt + 8, static_cast<uint32_t>(raw_size));  // initialised data
  out.Put32(opt + 20, kRsrcRva);                         // base of code
  // PE32+ has no base-of-data field and a 64-bit image base in that space, so the two layouts
  // agree again from offset 32.
  if (plus) {
    out.Put64(opt + 24, 0x180000000ull);
  } else {
    out.Put32(opt + 24, kRsrcRva);  // base of data
    out.Put32(opt + 28, 0x10000000u);
  }
  out.Put32(opt + 32, kSectionAlignment);
  out.Put32(opt + 36, kFileAlignment);
  out.Put16(opt + 40, 6);  // operating system version 6.0
  out.Put16(opt + 48, 6);  // subsystem version 6.0
  out.Put32(opt + 56, image_size);
  out.Put32(opt + 60, headers);
  out.Put16(opt + 68, 2);       // Windows GUI
  out.Put16(opt + 70, 0x0540);  // dynamic base, NX compatible, no SEH
  // The four stack and heap sizes are 8 bytes wide in PE32+ instead of 4, which moves the
  // directories 16 bytes further.
  const size_t dirs = opt + (plus ? 112 : 96);
  if (plus) {
    out.Put64(opt + 72, 0x100000), out.Put64(opt + 80, 0x1000), out.Put64(opt + 88, 0x100000), out.Put64(opt + 96, 0x1000);
    out.Put32(opt + 108, 16);
  } else {
    out.Put32(opt + 72, 0x100000), out.Put32(opt + 76, 0x1000), out.Put32(opt + 80, 0x100000), out.Put32(opt + 84, 0x1000);
    out.Put32(opt + 92, 16);
  }
  out.Put32(dirs + 8 * 2, kRsrcRva);
  out.Put32(dirs + 8 * 2 + 4, static_cast<uint32_t>(size));
  const size_t section = opt + optional_size;
  std::memcpy(bytes.data() + section, ".rsrc", 5);
  // The virtual size is the unpadded one, so a reader can tell the tree from the file padding.
  out.Put32(section + 8, static_cast<uint32_t>(size));
  out.Put32(section + 12, kRsrcRva);
  out.Put32(section + 16, static_cast<uint32_t>(raw_size));
  out.Put32(section + 20, headers);
  out.Put32(section + 36, 0x40000040u);  // initialised data, readable

  // The resource tree, at file offset `headers`.
  const size_t base = headers;
  // Writes only the two counts; the callers fill in the entries. Named keys are counted first, so
  // the map has to sort them ahead of ids.
  auto put_dir = [&](uint64_t at, const auto& map) {
    size_t named = 0;
    for (auto& [k, v] : map) named += IsNamed(k) ? 1 : 0;
    out.Put16(base + at + 12, static_cast<uint32_t>(named));
    out.Put16(base + at + 14, static_cast<uint32_t>(map.size() - named));
  };
  uint64_t string_cursor = strings_at;
  // Writes the string as a side effect, so call it once per directory entry. A three-unit name at
  // offset 88 fills 88 to 95, moves the cursor to 96 and returns 0x80000058.
  auto name_field = [&](const ResName& n) -> uint32_t {
    if (n.IsId()) return n.Id();
    uint64_t at = string_cursor;
    out.Put16(base + at, static_cast<uint32_t>(n.Name().size()));
    for (size_t i = 0; i < n.Name().size(); ++i) out.Put16(base + at + 2 + 2 * i, n.Name()[i]);
    string_cursor += 2 + 2 * n.Name().size();
    return 0x80000000u | static_cast<uint32_t>(at);
  };

  put_dir(0, types);
  uint64_t type_dir = dir_bytes(types.size());
  // Language directories start after the last type directory, hence the sum over all types before
  // the first one is written.
  uint64_t language_dir = type_dir;
  for (auto& [t, items] : types) language_dir += dir_bytes(items.size());
  uint64_t entry = entries_at;
  uint64_t data = data_at;
  size_t ti = 0;
  for (auto& [t, items] : types) {
    out.Put32(base + 16 + 8 * ti, name_field(t));
    out.Put32(base + 16 + 8 * ti + 4, 0x80000000u | static_cast<uint32_t>(type_dir));
    put_dir(type_dir, items);
    size_t ii = 0;
    for (auto& [n, langs] : items) {
      out.Put32(base + type_dir + 16 + 8 * ii, name_field(n));
      out.Put32(base + type_dir + 16 + 8 * ii + 4, 0x80000000u | static_cast<uint32_t>(language_dir));
      put_dir(language_dir, langs);
      size_t li = 0;
      for (auto& [l, blob] : langs) {
        out.Put32(base + language_dir + 16 + 8 * li, l);
        // Without the high bit the offset means a data entry, not a further directory.
        out.Put32(base + language_dir + 16 + 8 * li + 4, static_cast<uint32_t>(entry));
        // Unlike the other offsets in the tree, this one is an image address: data at 88 is stored
        // as 0x1058.
        out.Put32(base + entry, static_cast<uint32_t>(kRsrcRva + data));
        out.Put32(base + entry + 4, static_cast<uint32_t>(blob->size()));
        // An empty blob still gets its entry, with size 0; its data pointer may be null, which
        // memcpy must not be given.
        if (!blob->empty()) std::memcpy(bytes.data() + base + data, blob->data(), blob->size());
        data = AlignUp(data + blob->size(), 8);
        entry += 16;
        ++li;
      }
      language_dir += dir_bytes(langs.size());
      ++ii;
    }
    type_dir += dir_bytes(items.size());
    ++ti;
  }
  return {std::move(bytes), {}};
}

}  // namespace res
