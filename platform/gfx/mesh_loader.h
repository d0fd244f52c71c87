#pragma once
// .x meshes (text, binary, compressed), checked and rewritten by our own
// reader (x_file.h), then read by Assimp into the XYZ|NORMAL|TEX1 layout:
// every mesh of the file merged with its frame
// transforms, normals computed per vertex from the faces, unreferenced
// vertices dropped, 16-bit indices (larger meshes are refused), and the
// bounding sphere (centre = mean of the positions, radius = largest distance).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/x_file.h"
#include "platform/math.h"

namespace gfx {

struct MeshVertex {
  math::Vec3 position;
  math::Vec3 normal;
  float u = 0, v = 0;
};
static_assert(sizeof(MeshVertex) == 32);
constexpr VertexFormat kMeshVertexFormat = fvf::Xyz | fvf::Normal | fvf::Tex1;

struct XMesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;  // three per face
  math::Vec3 centre;
  float radius = 0;
  uint32_t FaceCount() const { return uint32_t(indices.size() / 3); }
};

bool LoadXMesh(std::span<const uint8_t> bytes, XMesh* out, std::string* error);
bool LoadXMeshFile(const std::string& path, XMesh* out, std::string* error);

// A mesh in device buffers (vertices `stride` bytes apart, at least 32).
struct MeshGeometry {
  std::shared_ptr<VertexBuffer> vertices;
  std::shared_ptr<IndexBuffer> indices;
  uint32_t vertexCount = 0, faceCount = 0;
  math::Vec3 centre;
  float radius = 0;
};
MeshGeometry CreateMeshGeometry(Device& device, const XMesh& mesh, uint32_t stride = 32);

// The mesh operations on their own, for callers with geometry of their own.
void ComputeNormals(std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices);
void ComputeBoundingSphere(const std::vector<MeshVertex>& vertices, math::Vec3* centre, float* radius);

}  // namespace gfx
