// .x files nested deeper than the cap, in the text, binary and compressed
// forms, are refused before Assimp (whose parser recurses per frame and
// overflows the stack on 100,000 levels); sound files of each form load.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/mesh_loader.h"

using namespace gfx;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

const char* kTriangle = "Mesh A { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,2;; }\n";

// `levels` frames, one inside the other, around a triangle.
std::string NestedText(int levels) {
  std::string t = "xof 0303txt 0032\n";
  for (int i = 0; i < levels; ++i) t += "Frame F" + std::to_string(i) + " {\n";
  t += kTriangle;
  for (int i = 0; i < levels; ++i) t += "}\n";
  return t;
}

// The binary form's tokens.
struct Binary {
  std::vector<uint8_t> b;
  Binary() { b = Bytes("xof 0303bin 0032"); }
  void Word(uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
  void Dword(uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
  void Name(const std::string& s) {
    Word(1);
    Dword(uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  void Ints(std::vector<uint32_t> v) {
    Word(6);
    Dword(uint32_t(v.size()));
    for (uint32_t x : v) Dword(x);
  }
  void Floats(std::vector<float> v) {
    Word(7);
    Dword(uint32_t(v.size()));
    for (float f : v) {
      uint32_t x;
      std::memcpy(&x, &f, 4);
      Dword(x);
    }
  }
  void Open() { Word(0x0A); }
  void Close() { Word(0x0B); }
  void Triangle() {
    Name("Mesh");
    Name("A");
    Open();
    Ints({3});
    Floats({0, 0, 0, 0, 1, 0, 1, 0, 0});
    Ints({1, 3, 0, 1, 2});
    Close();
  }
};

std::vector<uint8_t> NestedBinary(int levels) {
  Binary x;
  for (int i = 0; i < levels; ++i) {
    x.Name("Frame");
    x.Open();
  }
  x.Triangle();
  for (int i = 0; i < levels; ++i) x.Close();
  return x.b;
}

// The compressed form: the header with "tzip" or "bzip", the inflated size,
// then blocks of (uncompressed size, compressed size, "CK", raw deflate),
// each compressed with the previous block as its dictionary.
std::vector<uint8_t> Compress(std::vector<uint8_t> plain) {
  const bool text = std::memcmp(&plain[8], "txt ", 4) == 0;
  std::vector<uint8_t> out(plain.begin(), plain.begin() + 16);
  std::memcpy(&out[8], text ? "tzip" : "bzip", 4);
  // The plain text form's header line ends with its newline; the compressed
  // data starts right after it.
  const size_t start = text ? 17 : 16;
  auto put16 = [&](size_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  const size_t total = plain.size() - start;
  put16(total & 0xFFFF);
  put16(total >> 16);
  std::vector<uint8_t> previous;
  for (size_t at = start; at < plain.size(); at += 32768) {
    const size_t n = std::min<size_t>(32768, plain.size() - at);
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (!previous.empty()) deflateSetDictionary(&zs, previous.data(), uInt(previous.size()));
    std::vector<uint8_t> packed(deflateBound(&zs, uLong(n)));
    zs.next_in = &plain[at];
    zs.avail_in = uInt(n);
    zs.next_out = packed.data();
    zs.avail_out = uInt(packed.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    packed.erase(packed.begin() + long(zs.total_out), packed.end());
    deflateEnd(&zs);
    put16(n);
    put16(packed.size() + 2);
    out.insert(out.end(), {'C', 'K'});
    out.insert(out.end(), packed.begin(), packed.end());
    previous.assign(plain.begin() + long(at), plain.begin() + long(at + n));
  }
  return out;
}

TEST(MeshNesting, EachFormLoadsUpToTheCapAndIsRefusedPastIt) {
  // The triangle's mesh is one level inside the innermost frame.
  struct Case {
    const char* name;
    std::vector<uint8_t> atCap, pastCap;
  };
  const Case cases[] = {
      {"text", Bytes(NestedText(kMaxXNesting - 1)), Bytes(NestedText(kMaxXNesting))},
      {"binary", NestedBinary(kMaxXNesting - 1), NestedBinary(kMaxXNesting)},
      {"compressed text", Compress(Bytes(NestedText(kMaxXNesting - 1))), Compress(Bytes(NestedText(kMaxXNesting)))},
      {"compressed binary", Compress(NestedBinary(kMaxXNesting - 1)), Compress(NestedBinary(kMaxXNesting))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XMesh m;
    std::string error;
    ASSERT_TRUE(LoadXMesh(c.atCap, &m, &error)) << error;
    EXPECT_EQ(m.FaceCount(), 1u);
    EXPECT_EQ(m.vertices.size(), 3u);
    EXPECT_FALSE(LoadXMesh(c.pastCap, &m, &error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
  }
}

TEST(MeshNesting, AHundredThousandNestedFramesAreRefusedInEveryForm) {
  const std::vector<uint8_t> text = Bytes(NestedText(100000)), binary = NestedBinary(100000);
  for (const auto& file : {text, binary, Compress(text), Compress(binary)}) {
    XMesh m;
    std::string error;
    EXPECT_FALSE(LoadXMesh(file, &m, &error));
    EXPECT_FALSE(error.empty());
  }
}

// Braces in comments are not tokens; a "}" hidden in a comment must not let
// the real nesting pass as shallow.
TEST(MeshNesting, CommentsAreReadAsAssimpReadsThem) {
  std::string t = "xof 0303txt 0032\n";
  for (int i = 0; i <= kMaxXNesting; ++i) t += "Frame {  // }\n# }\n";
  t += kTriangle;
  for (int i = 0; i <= kMaxXNesting; ++i) t += "}\n";
  XMesh m;
  std::string error;
  EXPECT_FALSE(LoadXMesh(Bytes(t), &m, &error));
  EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
  // And a "{" in a comment is no level.
  std::string shallow = "xof 0303txt 0032\n";
  for (int i = 0; i <= kMaxXNesting; ++i) shallow += "// {\n";
  shallow += std::string("Frame {\n") + kTriangle + "}\n";
  EXPECT_TRUE(LoadXMesh(Bytes(shallow), &m, &error)) << error;
}

// Whatever the tokens say, more frames than Assimp could safely recurse on
// are refused: a damaged file can make Assimp's reading differ from a scan.
TEST(MeshNesting, TooManyFramesInAllAreRefused) {
  std::string t = "xof 0303txt 0032\n";
  for (size_t i = 0; i <= kMaxXFrames; ++i) t += "Frame {}\n";
  t += kTriangle;
  XMesh m;
  std::string error;
  EXPECT_FALSE(LoadXMesh(Bytes(t), &m, &error));
  EXPECT_NE(error.find("frames"), std::string::npos) << error;
}

TEST(MeshNesting, DamagedCompressedFilesAreRefused) {
  const std::vector<uint8_t> good = Compress(Bytes(NestedText(2)));
  XMesh m;
  std::string error;
  ASSERT_TRUE(LoadXMesh(good, &m, &error)) << error;
  std::vector<uint8_t> badMagic = good;
  badMagic[16 + 6 + 2] = 'X';
  std::vector<uint8_t> badData = good;
  for (size_t i = 16 + 6 + 4; i < badData.size(); ++i) badData[i] ^= 0x5A;
  std::vector<uint8_t> pastEnd = good;
  pastEnd[16 + 6] = 0xF0;  // a block length past the file
  pastEnd[16 + 6 + 1] = 0x7F;
  for (const auto& file : {badMagic, badData, pastEnd}) {
    EXPECT_FALSE(LoadXMesh(file, &m, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
