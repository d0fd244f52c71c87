#pragma once
// Helpers shared by the scene tests.
#include <cstdint>
#include <string>
#include <vector>

#include "document/archive.h"
#include "document/archive_holder.h"
#include "scene/media_control.h"

// A control that logs every notification it gets.
class LogCtrl final : public MediaControl {
 public:
  LogCtrl(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void OnParamChanged(MediaControl*) override { log_->push_back(name_); }
  void Detach() override { detached = true; }
  bool detached = false;

 private:
  std::string name_;
  std::vector<std::string>* log_;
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

// Little-endian byte fixtures.
class Bytes {
 public:
  Bytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Bytes& F32(float f) {
    uint32_t v;
    static_assert(sizeof v == sizeof f);
    __builtin_memcpy(&v, &f, 4);
    return U32(v);
  }
  // A DocString with the short prefix.
  Bytes& Str(const std::u16string& s) {
    b_.insert(b_.end(), {0xFF, 0xFE, 0xFF, static_cast<uint8_t>(s.size())});
    for (char16_t c : s) {
      b_.push_back(static_cast<uint8_t>(c & 0xFF));
      b_.push_back(static_cast<uint8_t>(c >> 8));
    }
    return *this;
  }
  Bytes& Header(const std::u16string& name, uint32_t version) { return Str(name).U32(version); }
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
