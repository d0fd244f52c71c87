/*
 * Turns the bytes of an .x file into one merged triangle mesh and copies such a mesh into device
 * buffers. LoadXMesh has the file rewritten, lets Assimp parse the result, and has Builder walk
 * the node tree into one vertex list with 32-bit indices. It then drops unused vertices, narrows
 * the indices to 16 bits, and computes normals and the bounding sphere. CreateMeshGeometry is a
 * separate step that needs a device.
 */
#include "platform/gfx/mesh_loader.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/file_bytes.h"

namespace gfx {
namespace {

constexpr uint32_t kMaxVertices = 65536;  // 16-bit indices

// Gathers the triangles of a whole scene. `indices` holds complete faces between meshes, and once
// `tooLarge` is set the walk stops and the contents are incomplete.
struct Builder {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  bool tooLarge = false;

  void Node(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, int depth) {
    if (depth > 256) return;  // a hostile file's hierarchy
    // The node's own transform applies first, then its parents', so positions end up in the space
    // of the root.
    aiMatrix4x4 m = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes && !tooLarge; ++i) {
      if (node->mMeshes[i] >= scene->mNumMeshes) continue;
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
      // aiProcess_SortByPType has split meshes of mixed primitives, so this skips those made of
      // points or lines.
      if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
      // Checked before a mesh is added, and before unused vertices are dropped: 65536 vertices
      // give the indices 0 to 65535, the full 16-bit range.
      if (vertices.size() + mesh->mNumVertices > kMaxVertices) {
        tooLarge = true;
        return;
      }
      // Face indices count from the start of their own mesh; adding `base` makes them count in the
      // merged list.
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
        // A face with an index out of range has added only one or two entries. The list was a
        // multiple of three before it, so cutting the remainder removes just that face: 9 entries
        // plus 2 go back to 9.
        if (indices.size() % 3) indices.resize(indices.size() - indices.size() % 3);
      }
    }
    for (unsigned c = 0; c < node->mNumChildren && !tooLarge; ++c) Node(scene, node->mChildren[c], m, depth + 1);
  }
};

}  // namespace

// Each face adds a normal of unit length to its three corners, so a small face weighs as much as a
// large one. Faces with an index out of range are skipped.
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

// Compares squared distances and takes one root at the end. The sphere holds every vertex but need
// not be the smallest: positions 0, 0 and 3 on one axis give centre 1 and radius 2. Without
// vertices the division is skipped and the radius is 0.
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

// `out` is assigned only on success; a failure leaves it as it was. `error` may be null.
bool LoadXMesh(std::span<const uint8_t> bytes, XMesh* out, std::string* error) {
  auto fail = [&](const std::string& m) {
    if (error) *error = "mesh: " + m;
    return false;
  };
  if (bytes.size() < 16 || std::memcmp(bytes.data(), "xof ", 4) != 0) return fail("not an .x file");
  // Assimp reads only what our reader has checked and rewritten.
  std::vector<uint8_t> clean;
  std::string why;
  if (!RewriteXFile(bytes, &clean, &why)) return fail(why);
  // The importer owns the scene, so it has to outlive Builder's walk over it.
  Assimp::Importer importer;
  // The left-handed conversion gives back the file's own positions, texture
  // coordinates and winding.
  const aiScene* scene =
      importer.ReadFileFromMemory(clean.data(), clean.size(),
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
    // 0 only marks the vertex as used here; the next loop puts the real new index in its place.
    // With faces using 0, 2 and 3 of four vertices, the map becomes 0, unused, 1, 2.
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
  // Three indices of two bytes make 6 bytes per face.
  g.indices = device.CreateIndexBuffer(uint32_t(g.faceCount * 6), UsageWriteOnly, IndexFormat::Index16);
  g.vertices = device.CreateVertexBuffer(g.vertexCount * stride, UsageWriteOnly, 0);
  if (!g.indices || !g.vertices) return MeshGeometry{};
  std::memcpy(g.indices->Lock(0, 0), mesh.indices.data(), size_t(g.faceCount) * 6);
  g.indices->Unlock();
  auto* v = static_cast<uint8_t*>(g.vertices->Lock(0, 0));
  // Copies the 32 bytes of a MeshVertex to the start of each slot. With a larger stride the rest
  // of the slot is not written here.
  for (size_t i = 0; i < mesh.vertices.size(); ++i) std::memcpy(v + i * stride, &mesh.vertices[i], sizeof(MeshVertex));
  g.vertices->Unlock();
  return g;
}

}  // namespace gfx
