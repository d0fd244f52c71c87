#pragma once
// Hand-made document bytes for archive tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/doc_fixtures.h"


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
