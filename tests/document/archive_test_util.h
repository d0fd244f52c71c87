#pragma once
// Hand-made document bytes for archive tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/archive_holder.h"

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
  Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
  Bytes& units(const std::u16string& s) { for (char16_t c : s) u16(c); return *this; }
  // A DocString with the 4-byte prefix.
  Bytes& str(const std::u16string& s) { return u8(0xFF).u8(0xFE).u8(0xFF).u8(static_cast<uint8_t>(s.size())).units(s); }
  Bytes& raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
};

// Reads bytes from memory or from a temporary file, the two sources a
// document comes from.
class ByteSource {
 public:
  ByteSource(const std::vector<uint8_t>& bytes, bool fromFile) : bytes_(bytes) {
    if (fromFile) {
      path_ = std::filesystem::temp_directory_path() /
              ("dp_archive_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".kwd");
      FILE* f = std::fopen(path_.c_str(), "wb");
      std::fwrite(bytes_.data(), 1, bytes_.size(), f);
      std::fclose(f);
      buffer_.OpenFile(path_);
    } else {
      buffer_.SetMemory(bytes_.data(), bytes_.size());
    }
    holder_ = MakeReadingArchive(buffer_);
  }
  ~ByteSource() {
    buffer_.Close();
    if (!path_.empty()) std::filesystem::remove(path_);
  }
  ArchiveHolder& ar() { return holder_; }
  uint64_t left() const { return buffer_.BytesLeft(); }

 private:
  std::vector<uint8_t> bytes_;
  std::filesystem::path path_;
  ResourceBuffer buffer_;
  ArchiveHolder holder_;
};
