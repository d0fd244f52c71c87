// .x files pass our own reader before Assimp. Nesting past the cap is
// refused in the text, binary and compressed forms (Assimp's parser recurses
// per frame and overflows the stack on 100,000 levels); counts and indices
// Assimp would trust are checked; and what loads is what Assimp alone made
// of a sound file.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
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
TEST(MeshNesting, CommentsHoldNoBraces) {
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

// More frames in all than the cap are refused, nested or not.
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

// What Assimp alone makes of a sound file, gathered as the loader gathers
// it: triangles of every mesh, positions through the frame transforms.
struct Gathered {
  std::vector<math::Vec3> positions;
  std::vector<std::pair<float, float>> uvs;
  std::vector<uint32_t> indices;
};

void Gather(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, Gathered& g) {
  const aiMatrix4x4 m = parent * node->mTransformation;
  for (unsigned i = 0; i < node->mNumMeshes; ++i) {
    const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
    if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
    const auto base = uint32_t(g.positions.size());
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      const aiVector3D p = m * mesh->mVertices[v];
      g.positions.push_back({p.x, p.y, p.z});
      g.uvs.emplace_back(mesh->HasTextureCoords(0) ? mesh->mTextureCoords[0][v].x : 0.f,
                         mesh->HasTextureCoords(0) ? mesh->mTextureCoords[0][v].y : 0.f);
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
      for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) g.indices.push_back(base + mesh->mFaces[f].mIndices[k]);
  }
  for (unsigned c = 0; c < node->mNumChildren; ++c) Gather(scene, node->mChildren[c], m, g);
}

Gathered AssimpAlone(const std::vector<uint8_t>& file) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFileFromMemory(
      file.data(), file.size(),
      aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_ConvertToLeftHanded | aiProcess_SortByPType,
      "x");
  Gathered g;
  EXPECT_TRUE(scene) << importer.GetErrorString();
  if (scene) Gather(scene, scene->mRootNode, aiMatrix4x4(), g);
  return g;
}

// Templates, comments, named and unnamed frames with transforms, a mesh
// outside any frame, quads and a line, normals, two sets of texture
// coordinates, vertex colours, and materials by value and by reference.
const char* kRich = R"(xof 0303txt 0032
template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }
// a comment { with a brace
Material Shared { 1.0;0.0;0.0;1.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
Frame Root {
 FrameTransformMatrix { 2.0,0.0,0.0,0.0, 0.0,2.0,0.0,0.0, 0.0,0.0,2.0,0.0, 1.0,2.0,3.0,1.0;; }
 Frame {
  Mesh Box {
   6;
   0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, 0.0;0.0;1.0;, 1.0;0.0;1.0;;
   4;
   4;0,1,2,3;,
   3;0,4,5;,
   2;1,5;,
   3;0,5,1;;
   MeshNormals { 2; 0.0;0.0;-1.0;, 0.0;-1.0;0.0;; 4; 4;0,0,0,0;, 3;1,1,1;, 2;1,1;, 3;1,1,1;; }
   MeshTextureCoords { 6; 0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 0.0;1.0;, 0.5;0.5;, 0.25;0.75;; }
   MeshTextureCoords { 6; 0.0;0.0;, 0.0;0.0;, 0.0;0.0;, 0.0;0.0;, 0.0;0.0;, 0.0;0.0;; }
   MeshVertexColors { 6; 0;1.0;0.0;0.0;1.0;, 1;1.0;0.0;0.0;1.0;, 2;1.0;0.0;0.0;1.0;, 3;0.0;1.0;0.0;1.0;, 4;0.0;1.0;0.0;1.0;, 5;0.0;1.0;0.0;1.0;; }
   MeshMaterialList { 2; 4; 0,1,1,0;; Material { 0.0;1.0;0.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "a.png"; } } { Shared } }
  }
 }
 Frame Child {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,5.0,1.0;; }
  Mesh { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,2;; }
 }
}
Mesh Loose { 3; 5.0;5.0;5.0;, 6.0;5.0;5.0;, 5.0;6.0;5.0;; 1; 3;2,1,0;; }
)";

TEST(XFile, SoundFilesLoadAsAssimpAloneReadsThem) {
  Binary binary;
  binary.Name("Frame");
  binary.Open();
  binary.Name("FrameTransformMatrix");
  binary.Open();
  binary.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
  binary.Close();
  binary.Name("Mesh");
  binary.Open();
  binary.Ints({4});
  binary.Floats({0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0});
  binary.Ints({2, 3, 0, 1, 2, 3, 2, 1, 3});
  binary.Name("MeshTextureCoords");
  binary.Open();
  binary.Ints({4});
  binary.Floats({0, 1, 0, 0, 1, 1, 1, 0});
  binary.Close();
  binary.Close();
  binary.Close();
  for (const auto& file : {Bytes(kRich), binary.b, Compress(Bytes(kRich)), Compress(binary.b)}) {
    const Gathered alone = AssimpAlone(file);
    XMesh m;
    std::string error;
    ASSERT_TRUE(LoadXMesh(file, &m, &error)) << error;
    ASSERT_EQ(m.vertices.size(), alone.positions.size());
    for (size_t i = 0; i < m.vertices.size(); ++i) {
      EXPECT_EQ(m.vertices[i].position, alone.positions[i]) << i;
      EXPECT_EQ(m.vertices[i].u, alone.uvs[i].first) << i;
      EXPECT_EQ(m.vertices[i].v, alone.uvs[i].second) << i;
    }
    EXPECT_EQ(std::vector<uint32_t>(m.indices.begin(), m.indices.end()), alone.indices);
  }
  XMesh rich;
  std::string error;
  ASSERT_TRUE(LoadXMesh(Bytes(kRich), &rich, &error));
  EXPECT_EQ(rich.FaceCount(), 6u) << "the quad in two, four triangles, the line dropped";
  // Corners with other normals or in another material group stay apart.
  EXPECT_EQ(rich.vertices.size(), 7u + 3 + 3 + 3);
}

// Files of a few bytes that made Assimp allocate gigabytes, read or write out
// of bounds, or crash: each is refused, or loads without what Assimp would
// have misread.
TEST(XFile, CountsAndIndicesAreCheckedBeforeAssimpTrustsThem) {
  const std::string head = "xof 0303txt 0032\nMesh A {\n";
  const std::string triangle = "3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;;\n 1; 3;0,1,2;;\n";
  struct Case {
    const char* name;
    std::string text;
    const char* refusal;  // nullptr: loads
  };
  const Case cases[] = {
      {"a vertex count of 400,000,000", head + "400000000; 0.0;0.0;0.0;;\n 0;;\n}\n", "bad count"},
      {"a negative count", head + "-1; 0.0;0.0;0.0;;\n 0;;\n}\n", "bad count"},
      {"a face index equal to the vertex count", head + "3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;;\n 1; 3;0,1,3;;\n}\n",
       "index out of range"},
      {"a normal index far past the normals",
       head + triangle + " MeshNormals { 1; 0.0;0.0;1.0;; 1; 3;0,300000000,0;; }\n}\n", "index out of range"},
      {"more normal faces than faces", head + triangle + " MeshNormals { 1; 0.0;0.0;1.0;; 2; 3;0,0,0;, 3;0,0,0;; }\n}\n",
       "normal faces"},
      {"texture coordinates for other vertices", head + triangle + " MeshTextureCoords { 2; 0.0;0.0;, 1.0;1.0;; }\n}\n",
       "texture coordinates"},
      {"a colour for a vertex past the end",
       head + triangle + " MeshVertexColors { 3; 0;1.0;1.0;1.0;1.0;, 1;1.0;1.0;1.0;1.0;, 7;1.0;1.0;1.0;1.0;; }\n}\n",
       "index out of range"},
      {"a polygon of 65 corners", head + "65;" + [] {
         std::string s;
         for (int i = 0; i < 65; ++i) s += "0.0;0.0;0.0;" + std::string(i < 64 ? "," : ";");
         s += " 1; 65;";
         for (int i = 0; i < 65; ++i) s += std::to_string(i) + (i < 64 ? "," : ";;");
         return s;
       }() + "\n}\n", "bad count"},
      {"skin weights for a vertex far past the end",
       head + triangle +
           " SkinWeights { \"bone\"; 1; 200000000; 1.0; 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n}\n",
       nullptr},
      {"material indices without materials", head + triangle + " MeshMaterialList { 1; 1; 0;; }\n}\n", nullptr},
      {"faces of no and one corner", head + "3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;;\n 3; 0;, 1;2;, 3;0,1,2;;\n}\n",
       nullptr},
      {"an unterminated string", head + triangle + " Material { \"open }\n}\n", "unterminated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XMesh m;
    std::string error;
    const bool loaded = LoadXMesh(Bytes(c.text), &m, &error);
    if (c.refusal) {
      EXPECT_FALSE(loaded);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    } else {
      EXPECT_TRUE(loaded) << error;
      EXPECT_EQ(m.FaceCount(), 1u);
    }
  }

  // The binary form: a string token claiming 2 GiB, and lists past the end.
  Binary longString;
  longString.Name("Mesh");
  longString.Open();
  longString.Word(2);
  longString.Dword(0x80000000u);
  Binary longList;
  longList.Name("Mesh");
  longList.Open();
  longList.Word(7);
  longList.Dword(0x40000000u);
  Binary unknownToken;
  unknownToken.Name("Mesh");
  unknownToken.Open();
  unknownToken.Word(0x99);
  for (const auto& file : {longString.b, longList.b, unknownToken.b}) {
    XMesh m;
    std::string error;
    EXPECT_FALSE(LoadXMesh(file, &m, &error));
    EXPECT_FALSE(error.empty());
  }
}

// Every cut and many flipped bytes of sound files of each form: a mesh or an
// error, never a crash (the sanitizer build checks memory too).
TEST(XFile, DamagedFilesFailCleanly) {
  Binary binary;
  binary.Name("Frame");
  binary.Open();
  binary.Triangle();
  binary.Close();
  const std::vector<std::vector<uint8_t>> files = {Bytes(kRich), binary.b, Compress(Bytes(kRich))};
  int loaded = 0, refused = 0;
  for (const auto& file : files) {
    std::vector<std::vector<uint8_t>> variants;
    for (size_t cut = 0; cut < file.size(); cut += 3) variants.emplace_back(file.begin(), file.begin() + long(cut));
    for (size_t at = 16; at < file.size(); at += 2) {
      variants.push_back(file);
      variants.back()[at] ^= uint8_t(0x5A + at);
    }
    for (const auto& bytes : variants) {
      XMesh m;
      std::string error;
      if (LoadXMesh(bytes, &m, &error)) {
        ++loaded;
        for (uint16_t i : m.indices) ASSERT_LT(i, m.vertices.size());
      } else {
        ++refused;
        EXPECT_FALSE(error.empty());
      }
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
