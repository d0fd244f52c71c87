#pragma once
// A small resource module laid out by hand, byte by byte, independent of our
// writer: type "dzq" (stored in lower case) id 107 in two languages, 0x409
// listed before 0x407, and RT_RCDATA 202. The offsets are named so that
// tests can damage one field at a time.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace fixture {

inline constexpr uint32_t kPe = 0x80;            // e_lfanew
inline constexpr uint32_t kCoff = kPe + 4;
inline constexpr uint32_t kOpt = kCoff + 20;
inline constexpr uint32_t kTreeFile = 0x400;     // file offset of the tree
inline constexpr uint32_t kTreeRva = 0x2000;
inline constexpr uint32_t kTreeSize = 0xD8;
// Tree offsets.
inline constexpr uint32_t kRoot = 0x00, kDirDzq = 0x20, kDirRc = 0x38, kLangDzq = 0x50, kLangRc = 0x70;
inline constexpr uint32_t kData1 = 0x88, kData2 = 0x98, kData3 = 0xA8, kString = 0xB8;
inline constexpr uint32_t kBytes1 = 0xC0, kBytes2 = 0xC8, kBytes3 = 0xD0;

inline uint32_t OptSize(bool plus) { return plus ? 240 : 224; }
inline uint32_t DirsAt(bool plus) { return kOpt + (plus ? 112 : 96); }
inline uint32_t Sections(bool plus) { return kOpt + OptSize(plus); }

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

// Writes a directory header with `ids` id entries and `named` named ones.
inline void Dir(std::vector<uint8_t>& b, uint32_t at, uint16_t named, uint16_t ids) {
  Put16(b, kTreeFile + at + 12, named);
  Put16(b, kTreeFile + at + 14, ids);
}
inline void Entry(std::vector<uint8_t>& b, uint32_t dir, int index, uint32_t name, uint32_t data) {
  Put32(b, kTreeFile + dir + 16 + 8 * index, name);
  Put32(b, kTreeFile + dir + 16 + 8 * index + 4, data);
}
inline void DataEntry(std::vector<uint8_t>& b, uint32_t at, uint32_t offset, uint32_t size) {
  Put32(b, kTreeFile + at, kTreeRva + offset);
  Put32(b, kTreeFile + at + 4, size);
  Put32(b, kTreeFile + at + 8, 1252);
}

inline std::vector<uint8_t> Module(bool plus = false) {
  std::vector<uint8_t> b(kTreeFile + 0x200, 0);
  b[0] = 'M', b[1] = 'Z';
  Put32(b, 0x3C, kPe);
  std::memcpy(&b[kPe], "PE\0\0", 4);
  Put16(b, kCoff, plus ? 0x8664 : 0x14C);
  Put16(b, kCoff + 2, 2);  // two sections
  Put16(b, kCoff + 16, OptSize(plus));
  Put16(b, kCoff + 18, 0x2102);
  Put16(b, kOpt, plus ? 0x20B : 0x10B);
  Put32(b, kOpt + (plus ? 108 : 92), 16);
  Put32(b, DirsAt(plus) + 16, kTreeRva);
  Put32(b, DirsAt(plus) + 20, kTreeSize);
  // A section without file data first, so the reader must pick the right one.
  uint32_t s = Sections(plus);
  std::memcpy(&b[s], ".bss", 4);
  Put32(b, s + 8, 0x800);
  Put32(b, s + 12, 0x1000);
  s += 40;
  std::memcpy(&b[s], ".rsrc", 5);
  Put32(b, s + 8, kTreeSize);
  Put32(b, s + 12, kTreeRva);
  Put32(b, s + 16, 0x200);
  Put32(b, s + 20, kTreeFile);

  Dir(b, kRoot, 1, 1);
  Entry(b, kRoot, 0, 0x80000000u | kString, 0x80000000u | kDirDzq);
  Entry(b, kRoot, 1, 10, 0x80000000u | kDirRc);
  Dir(b, kDirDzq, 0, 1);
  Entry(b, kDirDzq, 0, 107, 0x80000000u | kLangDzq);
  Dir(b, kDirRc, 0, 1);
  Entry(b, kDirRc, 0, 202, 0x80000000u | kLangRc);
  Dir(b, kLangDzq, 0, 2);
  Entry(b, kLangDzq, 0, 0x409, kData1);
  Entry(b, kLangDzq, 1, 0x407, kData2);
  Dir(b, kLangRc, 0, 1);
  Entry(b, kLangRc, 0, 0, kData3);
  DataEntry(b, kData1, kBytes1, 5);
  DataEntry(b, kData2, kBytes2, 6);
  DataEntry(b, kData3, kBytes3, 3);
  Put16(b, kTreeFile + kString, 3);
  Put16(b, kTreeFile + kString + 2, 'd');
  Put16(b, kTreeFile + kString + 4, 'z');
  Put16(b, kTreeFile + kString + 6, 'q');
  std::memcpy(&b[kTreeFile + kBytes1], "first", 5);
  std::memcpy(&b[kTreeFile + kBytes2], "second", 6);
  std::memcpy(&b[kTreeFile + kBytes3], "fx!", 3);
  return b;
}

inline std::string Text(std::span<const uint8_t> s) { return std::string(s.begin(), s.end()); }

}  // namespace fixture
