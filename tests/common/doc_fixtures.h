#pragma once
// Hand-made document bytes, and readers over them or over what a writer wrote.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "document/archive.h"
#include "document/archive_holder.h"

// Little-endian byte fixtures.
class Bytes {
 public:
  Bytes& U8(uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8(static_cast<uint8_t>(v & 0xFF)).U8(static_cast<uint8_t>(v >> 8)); }
  Bytes& U32(uint32_t v) { return U16(static_cast<uint16_t>(v & 0xFFFF)).U16(static_cast<uint16_t>(v >> 16)); }
  Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Bytes& U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
  Bytes& F32(float f) {
    uint32_t v;
    static_assert(sizeof v == sizeof f);
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  // UTF-16 units with no prefix.
  Bytes& Units(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    return *this;
  }
  // A DocString with the short (4-byte) prefix.
  Bytes& Str(const std::u16string& s) { return U8(0xFF).U8(0xFE).U8(0xFF).U8(static_cast<uint8_t>(s.size())).Units(s); }
  Bytes& Header(const std::u16string& name, uint32_t version) { return Str(name).U32(version); }
  Bytes& Raw(const std::vector<uint8_t>& v) {
    b_.insert(b_.end(), v.begin(), v.end());
    return *this;
  }
  const std::vector<uint8_t>& Data() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// A reader over fixed bytes.
struct FixtureReader {
  explicit FixtureReader(const Bytes& b) : bytes(b.Data()), in(bytes.data(), bytes.size()) {
    ar = MakeReadingArchive(in);
  }
  std::vector<uint8_t> bytes;
  ResourceBuffer in;
  ArchiveHolder ar;
};

// Writes with the writer, then reads the bytes back with the reader.
struct RoundTrip {
  WriteBuffer out;
  ArchiveHolder writer = MakeWritingArchive(out);
  std::vector<uint8_t> bytes;
  ResourceBuffer in;
  ArchiveHolder reader;

  ArchiveHolder& Reader() {
    bytes = out.Bytes();
    in.SetMemory(bytes.data(), bytes.size());
    reader = MakeReadingArchive(in);
    return reader;
  }
  uint64_t Left() const { return in.BytesLeft(); }
};
