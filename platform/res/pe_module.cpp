/*
 * Parses a PE image held in memory and answers lookups from the result. Parser reads the headers
 * and section table, maps the resource directory to file bytes, then walks its three levels:
 * types, names and languages. Offsets taken from the file are checked against the enclosing block
 * before they are followed, and the first failure ends the parse with its message. The module
 * takes ownership of the bytes before parsing, so the spans stored in its types point into its own
 * buffer.
 */
#include "platform/res/pe_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace res {

namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;

// Little-endian and unchecked, like Get32: the caller must have tested the range with Inside
// first.
uint16_t Get16(std::span<const uint8_t> b, uint64_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t Get32(std::span<const uint8_t> b, uint64_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// True when [at, at + len) lies inside a block of `size` bytes.
bool Inside(uint64_t size, uint64_t at, uint64_t len) { return at <= size && len <= size - at; }

struct Section {
  uint32_t virtual_address = 0;
  uint32_t extent = 0;  // bytes of the section that the file holds
  uint32_t raw_pointer = 0;
};

// Good for one parse: the budgets, visited offsets and error are never reset. The results are
// views of the file's bytes, which must outlive them.
class Parser {
 public:
  explicit Parser(std::span<const uint8_t> file) : file_(file) {}

  // On failure types may already be partly filled; FromBytes then drops the whole module.
  bool Parse(bool& pe32_plus, std::vector<ResourceType>& types) {
    uint32_t rsrc_rva = 0, rsrc_size = 0;
    if (!ParseHeaders(pe32_plus, rsrc_rva, rsrc_size)) return false;
    if (rsrc_size == 0) return true;  // a module without resources
    auto tree = MapRva(rsrc_rva, rsrc_size);
    if (!tree) return Fail("resource directory outside the sections");
    tree_ = *tree;
    // Directory tables and strings of a sound tree never take more room than
    // the tree has; more means overlapping or shared parts.
    dir_budget_ = tree_.size();
    string_budget_ = tree_.size();
    return ParseTypes(types);
  }

  const std::string& Error() const { return error_; }

 private:
  // One 8-byte directory entry, decoded. The offset counts from the start of the tree, with the
  // flag bit removed, and leads to a directory or a data entry.
  struct RawEntry {
    ResName name = ResName(uint16_t{0});
    bool is_directory = false;
    uint32_t offset = 0;
  };

  // Keeps the first message and returns false, so that a check can report and leave in one
  // statement.
  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  bool ParseHeaders(bool& pe32_plus, uint32_t& rsrc_rva, uint32_t& rsrc_size) {
    // 64 bytes are just enough to read the four-byte PE offset at 0x3C.
    if (file_.size() < 64) return Fail("too short for an MZ header");
    if (file_[0] != 'M' || file_[1] != 'Z') return Fail("not an MZ file");
    uint64_t pe = Get32(file_, 0x3C);
    // 24 bytes cover the signature (4) and the COFF header (20), so the reads up to the optional
    // header need no further check.
    if (!Inside(file_.size(), pe, 24)) return Fail("PE header outside the file");
    if (std::memcmp(file_.data() + pe, "PE\0\0", 4) != 0) return Fail("no PE signature");
    uint64_t coff = pe + 4;
    uint32_t section_count = Get16(file_, coff + 2);
    uint32_t optional_size = Get16(file_, coff + 16);
    uint64_t opt = coff + 20;
    if (optional_size < 2 || !Inside(file_.size(), opt, optional_size)) return Fail("optional header outside the file");
    uint16_t magic = Get16(file_, opt);
    uint32_t count_at = 0, dirs_at = 0;
    if (magic == kMagicPe32) {
      count_at = 92, dirs_at = 96;
      pe32_plus = false;
    } else if (magic == kMagicPe32Plus) {
      count_at = 108, dirs_at = 112;
      pe32_plus = true;
    } else {
      return Fail("unknown optional header magic");
    }
    if (optional_size < count_at + 4) return Fail("optional header too short");
    uint32_t dir_count = Get32(file_, opt + count_at);
    // A count of 2 covers only directories 0 and 1. The size then stays 0, and Parse accepts the
    // module as one without resources.
    if (dir_count > kResourceDirectoryIndex) {
      uint64_t entry = dirs_at + 8ull * kResourceDirectoryIndex;
      // For PE32 the entry starts at 96 + 16 = 112, so the optional header needs at least 120
      // bytes.
      if (optional_size < entry + 8) return Fail("data directories outside the optional header");
      rsrc_rva = Get32(file_, opt + entry);
      rsrc_size = Get32(file_, opt + entry + 4);
    }
    uint64_t table = opt + optional_size;
    if (!Inside(file_.size(), table, 40ull * section_count)) return Fail("section table outside the file");
    // Reserved only after the table is known to fit, so the file's size bounds the allocation.
    sections_.reserve(section_count);
    for (uint32_t i = 0; i < section_count; ++i) {
      uint64_t s = table + 40ull * i;
      uint32_t virtual_size = Get32(file_, s + 8);
      Section section;
      section.virtual_address = Get32(file_, s + 12);
      uint32_t raw_size = Get32(file_, s + 16);
      section.raw_pointer = Get32(file_, s + 20);
      // A section without file bytes may carry any pointer; its extent becomes 0 and MapRva passes
      // over it.
      if (raw_size != 0 && !Inside(file_.size(), section.raw_pointer, raw_size))
        return Fail("section data outside the file");
      // The raw size is padded to the file alignment; the image holds only
      // the virtual size of it.
      section.extent = (virtual_size != 0 && virtual_size < raw_size) ? virtual_size : raw_size;
      sections_.push_back(section);
    }
    return true;
  }

  // The file bytes of an image range, when one section holds all of it.
  std::optional<std::span<const uint8_t>> MapRva(uint32_t rva, uint32_t size) const {
    // With a section at 0x1000 whose raw data starts at 0x200, address 0x1058 maps to file offset
    // 0x258. A section too short for the range is skipped, as a later one may still hold it.
    for (const Section& s : sections_) {
      // Testing the lower bound first keeps the subtraction below from wrapping.
      if (s.extent == 0 || rva < s.virtual_address) continue;  // no file bytes
      uint64_t at = static_cast<uint64_t>(rva) - s.virtual_address;
      if (!Inside(s.extent, at, size)) continue;
      return file_.subspan(s.raw_pointer + at, size);
    }
    return std::nullopt;
  }

  // With the high bit clear the field is the id itself; with it set, the other 31 bits are the
  // offset of a length-prefixed UTF-16 string.
  bool ReadName(uint32_t field, ResName& name) {
    if (!(field & kHighBit)) {
      if (field > 0xFFFF) return Fail("resource id out of range");
      name = ResName(static_cast<uint16_t>(field));
      return true;
    }
    uint64_t at = field & ~kHighBit;
    if (!Inside(tree_.size(), at, 2)) return Fail("resource name outside the tree");
    uint64_t units = Get16(tree_, at);
    uint64_t bytes = 2 + 2 * units;
    if (!Inside(tree_.size(), at, bytes)) return Fail("resource name outside the tree");
    // Charged before the text is allocated, so many entries naming one long string cannot multiply
    // memory use. A three-unit name costs 8 bytes each time it is read.
    if (bytes > string_budget_) return Fail("resource names overlap");
    string_budget_ -= bytes;
    std::u16string text(units, u'\0');
    for (uint64_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(Get16(tree_, at + 2 + 2 * i));
    name = ResName(std::u16string_view(text));
    return true;
  }

  bool ReadDirectory(uint32_t offset, std::vector<RawEntry>& entries) {
    // An offset is accepted once in the whole parse, so a directory shared by two parents is
    // refused as well as a true loop.
    if (!visited_.insert(offset).second) return Fail("loop in the resource directory");
    if (!Inside(tree_.size(), offset, 16)) return Fail("resource directory outside the tree");
    // Named and id entries follow each other in one array, so the two counts are simply added.
    uint64_t count = static_cast<uint64_t>(Get16(tree_, offset + 12)) + Get16(tree_, offset + 14);
    uint64_t bytes = 16 + 8 * count;
    if (!Inside(tree_.size(), offset, bytes)) return Fail("resource directory outside the tree");
    if (bytes > dir_budget_) return Fail("resource directories overlap");
    dir_budget_ -= bytes;
    // The caller reuses its vectors from one directory to the next.
    entries.clear();
    entries.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t e = offset + 16 + 8 * i;
      RawEntry entry;
      if (!ReadName(Get32(tree_, e), entry.name)) return false;
      uint32_t data = Get32(tree_, e + 4);
      entry.is_directory = (data & kHighBit) != 0;
      entry.offset = data & ~kHighBit;
      entries.push_back(std::move(entry));
    }
    return true;
  }

  bool ParseTypes(std::vector<ResourceType>& types) {
    // One vector per level: the outer loops are still iterating over theirs while the inner
    // directories are read.
    std::vector<RawEntry> type_entries, item_entries, language_entries;
    if (!ReadDirectory(0, type_entries)) return false;
    types.reserve(type_entries.size());
    for (const RawEntry& t : type_entries) {
      if (!t.is_directory) return Fail("resource type without a directory");
      ResourceType type{t.name, {}};
      if (!ReadDirectory(t.offset, item_entries)) return false;
      type.items.reserve(item_entries.size());
      for (const RawEntry& n : item_entries) {
        if (!n.is_directory) return Fail("resource without a language directory");
        ResourceItem item{n.name, {}};
        if (!ReadDirectory(n.offset, language_entries)) return false;
        item.languages.reserve(language_entries.size());
        for (const RawEntry& l : language_entries) {
          // The third level must be a leaf with a numeric language, which also fixes the depth of
          // the walk at three.
          if (l.is_directory || !l.name.IsId()) return Fail("bad language entry");
          if (!Inside(tree_.size(), l.offset, 16)) return Fail("resource data entry outside the tree");
          uint32_t rva = Get32(tree_, l.offset);
          uint32_t size = Get32(tree_, l.offset + 4);
          // The data entry holds an image address, not a tree offset, so the blob may lie in any
          // section. It is kept as a view, so overlapping blobs cost no extra memory and need no
          // budget.
          auto data = MapRva(rva, size);
          if (!data) return Fail("resource data outside the sections");
          item.languages.push_back({l.name.Id(), Get32(tree_, l.offset + 8), *data});
        }
        type.items.push_back(std::move(item));
      }
      types.push_back(std::move(type));
    }
    return true;
  }

  std::span<const uint8_t> file_;
  std::vector<Section> sections_;
  std::span<const uint8_t> tree_;
  // Bytes that directories may still use up; each one is charged its 16-byte header plus 8 per
  // entry.
  uint64_t dir_budget_ = 0;
  uint64_t string_budget_ = 0;
  std::set<uint32_t> visited_;
  std::string error_;
};

}  // namespace

PeModule::OpenResult PeModule::FromBytes(std::vector<uint8_t> bytes) {
  if (bytes.size() > kMaxModuleFileSize) return {nullptr, "module too big"};
  std::unique_ptr<PeModule> module(new PeModule());
  // Moved in before parsing, because the spans must refer to the buffer the module keeps. Changing
  // bytes_ afterwards would leave them dangling.
  module->bytes_ = std::move(bytes);
  Parser parser(module->bytes_);
  if (!parser.Parse(module->pe32_plus_, module->types_)) return {nullptr, parser.Error()};
  return {std::move(module), {}};
}

PeModule::OpenResult PeModule::OpenFile(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO in the way does not hang the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {nullptr, std::string("cannot open: ") + std::strerror(errno)};
  // Closes the descriptor on each of the early returns below as well as on success.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor rather than the path, so the checks apply to the very file that
  // is read.
  if (::fstat(fd, &st) != 0) return {nullptr, "cannot read file status"};
  if (!S_ISREG(st.st_mode)) return {nullptr, "not a regular file"};
  if (static_cast<uint64_t>(st.st_size) > kMaxModuleFileSize) return {nullptr, "module too big"};
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t done = 0;
  // A read may deliver less than asked for, so it is repeated until the size from fstat is
  // reached. An end of file before that is an error, not a shorter module.
  while (done < bytes.size()) {
    ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {nullptr, "cannot read the file"};
    done += static_cast<size_t>(got);
  }
  return FromBytes(std::move(bytes));
}

// The pointer refers into types_ and is valid as long as the module.
const ResourceItem* PeModule::FindItem(const ResName& type, const ResName& name) const {
  for (const ResourceType& t : types_) {
    if (!t.type.Matches(type)) continue;
    for (const ResourceItem& item : t.items)
      if (item.name.Matches(name)) return &item;
    return nullptr;  // only the first directory of a type is searched
  }
  return nullptr;
}

std::optional<std::span<const uint8_t>> PeModule::Find(const ResName& type, const ResName& name) const {
  const ResourceItem* item = FindItem(type, name);
  // Nullopt means no such resource; a resource of zero length gives an empty span instead.
  if (!item || item->languages.empty()) return std::nullopt;
  return item->languages.front().data;
}

// An exact match on the language, with no fallback to another one.
std::optional<std::span<const uint8_t>> PeModule::Find(const ResName& type, const ResName& name,
                                                       uint16_t language) const {
  const ResourceItem* item = FindItem(type, name);
  if (!item) return std::nullopt;
  for (const ResourceLanguage& l : item->languages)
    if (l.language == language) return l.data;
  return std::nullopt;
}

}  // namespace res
