#include "platform/gfx/mesh_loader.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/gfx/file_bytes.h"

namespace gfx {
namespace {

constexpr uint32_t kMaxVertices = 65536;  // 16-bit indices

struct Builder {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  bool tooLarge = false;

  void Node(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, int depth) {
    if (depth > 256) return;  // a hostile file's hierarchy
    aiMatrix4x4 m = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes && !tooLarge; ++i) {
      if (node->mMeshes[i] >= scene->mNumMeshes) continue;
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
      if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
      if (vertices.size() + mesh->mNumVertices > kMaxVertices) {
        tooLarge = true;
        return;
      }
      uint32_t base = uint32_t(vertices.size());
      for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        aiVector3D p = m * mesh->mVertices[v];
        MeshVertex out;
        out.position = {p.x, p.y, p.z};
        if (mesh->HasTextureCoords(0)) {
          out.u = mesh->mTextureCoords[0][v].x;
          out.v = mesh->mTextureCoords[0][v].y;
        }
        vertices.push_back(out);
      }
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) continue;
        for (int k = 0; k < 3; ++k)
          if (face.mIndices[k] < mesh->mNumVertices) indices.push_back(base + face.mIndices[k]);
        if (indices.size() % 3) indices.resize(indices.size() - indices.size() % 3);
      }
    }
    for (unsigned c = 0; c < node->mNumChildren && !tooLarge; ++c) Node(scene, node->mChildren[c], m, depth + 1);
  }
};

// --- checks before Assimp ---------------------------------------------------
// The scans below read the bytes the way Assimp's tokenizer does, so that a
// file sound enough for Assimp to go deep is measured as Assimp will read it.

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Deepest brace nesting of the text form, from `p` (past the header line).
// Comments run from "//" or "#" at the start of a token to the end of line.
int TextNesting(std::span<const uint8_t> b, size_t p) {
  const size_t n = b.size();
  auto space = [&](size_t i) { return std::isspace(b[i]) != 0; };
  auto delimiter = [](uint8_t c) { return c == ';' || c == '{' || c == '}' || c == ','; };
  int depth = 0, deepest = 0;
  for (;;) {
    for (;;) {
      while (p < n && space(p)) ++p;
      if (p >= n) return deepest;
      if (b[p] != '#' && !(b[p] == '/' && p + 1 < n && b[p + 1] == '/')) break;
      while (p < n && b[p] != '\n' && b[p] != '\r') ++p;
      if (p < n) ++p;
    }
    if (delimiter(b[p])) {
      if (b[p] == '{') deepest = std::max(deepest, ++depth);
      if (b[p] == '}' && depth > 0) --depth;
      ++p;
      continue;
    }
    while (p < n && !space(p) && !delimiter(b[p])) ++p;
  }
}

// Deepest nesting of brace tokens in the binary form, from `p`. The scan
// ends where Assimp's tokenizer would: at the end, or at a token it does not
// know.
int BinaryNesting(std::span<const uint8_t> b, size_t p, unsigned floatSize) {
  const size_t n = b.size();
  int depth = 0, deepest = 0;
  auto skip = [&](uint64_t count) {
    if (count > n - p) return false;
    p += size_t(count);
    return true;
  };
  while (n - p >= 2) {
    const uint16_t token = Le16(&b[p]);
    p += 2;
    switch (token) {
      case 0x01:  // name: length, bytes
      case 0x02:  // string: length, bytes, terminator token
        if (n - p < 4) return deepest;
        {
          const uint32_t length = Le32(&b[p]);
          p += 4;
          if (!skip(length) || (token == 0x02 && !skip(2))) return deepest;
        }
        break;
      case 0x03: if (!skip(4)) return deepest; break;  // integer
      case 0x05: if (!skip(16)) return deepest; break;  // GUID
      case 0x06:  // integer list, float list: count, values
      case 0x07:
        if (n - p < 4) return deepest;
        {
          const uint64_t count = Le32(&b[p]);
          p += 4;
          if (!skip(count * (token == 0x06 ? 4 : floatSize))) return deepest;
        }
        break;
      case 0x0A: deepest = std::max(deepest, ++depth); break;
      case 0x0B: if (depth > 0) --depth; break;
      default:
        if (token < 0x0C || (token > 0x14 && token != 0x1F && (token < 0x28 || token > 0x34))) return deepest;
        break;  // punctuation and type keywords
    }
  }
  return deepest;
}

// However a damaged file leads Assimp's reading astray, each frame it enters
// consumes a "Frame" name of its own, so their number bounds its recursion.
size_t CountFrameNames(std::span<const uint8_t> b) {
  static constexpr char kFrame[] = "Frame";
  size_t count = 0;
  for (auto it = b.begin(); (it = std::search(it, b.end(), kFrame, kFrame + 5)) != b.end(); it += 5) ++count;
  return count;
}

// The compressed forms: after the header and 6 bytes, blocks of (size, "CK",
// raw deflate data), each inflated with the previous block as its
// dictionary, as Assimp reads them. The result is the plain form: the header
// with "txt " or "bin ", then the inflated data.
constexpr size_t kMszipBlock = 32786;

bool InflateX(std::span<const uint8_t> b, bool text, std::vector<uint8_t>* plain, std::string* why) {
  plain->assign(b.begin(), b.begin() + 16);
  std::memcpy(plain->data() + 8, text ? "txt " : "bin ", 4);
  if (text) plain->push_back('\n');  // the header line Assimp skips in the plain text form
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
    *why = "cannot inflate";
    return false;
  }
  std::vector<uint8_t> block(kMszipBlock);
  bool ok = true;
  const size_t n = b.size();
  size_t p = 16 + 6;
  while (ok && p + 3 < n) {
    const uint16_t length = Le16(&b[p]);
    if (length >= kMszipBlock || Le16(&b[p + 2]) != 0x4B43) {
      *why = "damaged compressed block";
      ok = false;
      break;
    }
    p += 4;
    // A block's length counts the two bytes after it (the next block's
    // size), which the last block does not have.
    if (p + length > n + 2) {
      *why = "compressed block past the end";
      ok = false;
      break;
    }
    zs.next_in = const_cast<Bytef*>(b.data() + p);
    zs.avail_in = uInt(std::min<size_t>(length, n - p));
    zs.next_out = block.data();
    zs.avail_out = uInt(block.size());
    const int ret = inflate(&zs, Z_SYNC_FLUSH);
    const size_t produced = block.size() - zs.avail_out;
    if ((ret != Z_OK && ret != Z_STREAM_END) || plain->size() + produced > kMaxInflatedXBytes) {
      *why = ret != Z_OK && ret != Z_STREAM_END ? "damaged compressed data" : "inflates past the size cap";
      ok = false;
      break;
    }
    plain->insert(plain->end(), block.begin(), block.begin() + long(produced));
    inflateReset(&zs);
    inflateSetDictionary(&zs, block.data(), uInt(produced));
    p += length;
  }
  inflateEnd(&zs);
  return ok;
}

// What Assimp may be given: the bytes themselves, or for a compressed file
// the plain form in `plain`. False with the reason for a file refused.
bool CheckX(std::span<const uint8_t> bytes, std::vector<uint8_t>* plain, std::span<const uint8_t>* checked,
            std::string* why) {
  const auto format = std::string_view(reinterpret_cast<const char*>(bytes.data()) + 8, 4);
  const bool text = format == "txt " || format == "tzip";
  if (!text && format != "bin " && format != "bzip") {
    *why = "unknown .x format";
    return false;
  }
  const unsigned bits = unsigned(bytes[12] - '0') * 1000 + unsigned(bytes[13] - '0') * 100 +
                        unsigned(bytes[14] - '0') * 10 + unsigned(bytes[15] - '0');
  if (bits != 32 && bits != 64) {
    *why = "unknown float size";
    return false;
  }
  *checked = bytes;
  if (format == "tzip" || format == "bzip") {
    if (!InflateX(bytes, text, plain, why)) return false;
    *checked = *plain;
  }
  const std::span<const uint8_t> b = *checked;
  int deepest = 0;
  if (text) {
    size_t p = 16;
    while (p < b.size() && b[p] != '\n' && b[p] != '\r') ++p;
    deepest = TextNesting(b, std::min(p + 1, b.size()));
  } else {
    deepest = BinaryNesting(b, 16, bits / 8);
  }
  if (deepest > kMaxXNesting) {
    *why = "nested deeper than " + std::to_string(kMaxXNesting) + " levels";
    return false;
  }
  if (CountFrameNames(b) > kMaxXFrames) {
    *why = "more than " + std::to_string(kMaxXFrames) + " frames";
    return false;
  }
  return true;
}

}  // namespace

void ComputeNormals(std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices) {
  for (auto& v : vertices) v.normal = {};
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    uint16_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    // Clockwise front faces of a left-handed system.
    math::Vec3 n = math::Normalize(math::Cross(vertices[b].position - vertices[a].position,
                                               vertices[c].position - vertices[a].position));
    vertices[a].normal += n;
    vertices[b].normal += n;
    vertices[c].normal += n;
  }
  for (auto& v : vertices) v.normal = math::Normalize(v.normal);
}

void ComputeBoundingSphere(const std::vector<MeshVertex>& vertices, math::Vec3* centre, float* radius) {
  math::Vec3 c;
  for (auto& v : vertices) c += v.position;
  if (!vertices.empty()) c = c / float(vertices.size());
  float r2 = 0;
  for (auto& v : vertices) {
    math::Vec3 d = v.position - c;
    r2 = std::max(r2, math::Dot(d, d));
  }
  *centre = c;
  *radius = std::sqrt(r2);
}

bool LoadXMesh(std::span<const uint8_t> bytes, XMesh* out, std::string* error) {
  auto fail = [&](const std::string& m) {
    if (error) *error = "mesh: " + m;
    return false;
  };
  if (bytes.size() < 16 || std::memcmp(bytes.data(), "xof ", 4) != 0) return fail("not an .x file");
  std::vector<uint8_t> plain;
  std::span<const uint8_t> checked;
  std::string why;
  if (!CheckX(bytes, &plain, &checked, &why)) return fail(why);
  Assimp::Importer importer;
  // The left-handed conversion gives back the file's own positions, texture
  // coordinates and winding.
  const aiScene* scene =
      importer.ReadFileFromMemory(checked.data(), checked.size(),
                                  aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                      aiProcess_ConvertToLeftHanded | aiProcess_SortByPType,
                                  "x");
  if (!scene || !scene->mRootNode) return fail(importer.GetErrorString());
  Builder b;
  b.Node(scene, scene->mRootNode, aiMatrix4x4(), 0);
  if (b.tooLarge) return fail("more vertices than 16-bit indices address");
  if (b.indices.empty()) return fail("no faces");

  // Drop vertices no face uses, keeping the order of the rest.
  std::vector<uint32_t> remap(b.vertices.size(), UINT32_MAX);
  XMesh m;
  for (uint32_t i : b.indices) {
    if (remap[i] == UINT32_MAX) remap[i] = 0;
  }
  for (size_t i = 0; i < b.vertices.size(); ++i)
    if (remap[i] != UINT32_MAX) {
      remap[i] = uint32_t(m.vertices.size());
      m.vertices.push_back(b.vertices[i]);
    }
  m.indices.reserve(b.indices.size());
  for (uint32_t i : b.indices) m.indices.push_back(uint16_t(remap[i]));
  ComputeNormals(m.vertices, m.indices);
  ComputeBoundingSphere(m.vertices, &m.centre, &m.radius);
  *out = std::move(m);
  return true;
}

bool LoadXMeshFile(const std::string& path, XMesh* out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadResourceFile(path, &bytes, error)) return false;
  return LoadXMesh(bytes, out, error);
}

MeshGeometry CreateMeshGeometry(Device& device, const XMesh& mesh, uint32_t stride) {
  MeshGeometry g;
  if (stride < sizeof(MeshVertex) || mesh.vertices.empty() || mesh.indices.empty()) return g;
  g.vertexCount = uint32_t(mesh.vertices.size());
  g.faceCount = mesh.FaceCount();
  g.centre = mesh.centre;
  g.radius = mesh.radius;
  g.indices = device.CreateIndexBuffer(uint32_t(g.faceCount * 6), UsageWriteOnly, IndexFormat::Index16);
  g.vertices = device.CreateVertexBuffer(g.vertexCount * stride, UsageWriteOnly, 0);
  if (!g.indices || !g.vertices) return MeshGeometry{};
  std::memcpy(g.indices->Lock(0, 0), mesh.indices.data(), size_t(g.faceCount) * 6);
  g.indices->Unlock();
  auto* v = static_cast<uint8_t*>(g.vertices->Lock(0, 0));
  for (size_t i = 0; i < mesh.vertices.size(); ++i) std::memcpy(v + i * stride, &mesh.vertices[i], sizeof(MeshVertex));
  g.vertices->Unlock();
  return g;
}

}  // namespace gfx
