#pragma once
// Mesh layers over the device's buffers: buffer holders, a non-indexed mesh,
// an indexed mesh, the sprite-array base and a textured indexed mesh. Every
// mesh is a transform node. Buffers are write-only; their bytes survive a
// device loss, so meshes never need re-creating.
#include <cstdint>
#include <memory>

#include "platform/gfx/device.h"
#include "scene/render/current_device.h"
#include "scene/render/frame.h"
#include "scene/render/vertex_formats.h"

// 16-bit indices address 65,536 vertices: 16,384 quads of four.
inline constexpr int32_t kMaxQuadsPerMesh = 0x4000;
// No vertex buffer is made larger than this many vertices.
inline constexpr int32_t kMaxVerticesPerBuffer = 1 << 22;

template <class V>
class VertexBufferHolder {
 public:
  // Releases the held buffer and makes one of n vertices of V's format.
  // False (and no buffer) when n is not in 1 .. kMaxVerticesPerBuffer.
  bool Create(gfx::Device& device, int32_t n, uint32_t usage = gfx::UsageWriteOnly) {
    Release();
    if (n <= 0 || n > kMaxVerticesPerBuffer) return false;
    buffer = device.CreateVertexBuffer(uint32_t(n) * uint32_t(sizeof(V)), usage, V::kFVF);
    if (!buffer) return false;
    count = n;
    return true;
  }
  // On the current device; false without one.
  bool Create(int32_t n, uint32_t usage = gfx::UsageWriteOnly) {
    gfx::Device* device = CurrentDevice();
    if (!device) {
      Release();
      return false;
    }
    return Create(*device, n, usage);
  }
  // The whole buffer; null without a buffer or when it is locked already.
  V* Lock(uint32_t flags = gfx::LockNone) {
    if (!buffer || locked) return nullptr;
    locked = static_cast<V*>(buffer->Lock(0, 0, flags));
    return locked;
  }
  void Unlock() {
    if (!locked) return;
    locked = nullptr;
    buffer->Unlock();
  }
  void Release() {
    Unlock();
    buffer.reset();
    count = 0;
  }

  std::shared_ptr<gfx::VertexBuffer> buffer;
  V* locked = nullptr;
  int32_t count = 0;
};

// 16-bit indices.
class IndexBufferHolder {
 public:
  // Releases the held buffer and makes one of n indices; triangles is 0.
  bool Create(gfx::Device& device, uint32_t n, uint32_t usage = gfx::UsageWriteOnly);
  bool Create(uint32_t n, uint32_t usage = gfx::UsageWriteOnly);  // on the current device
  uint16_t* Lock();
  void Unlock();
  void Release();
  uint32_t IndexCount() const { return buffer ? buffer->Length() / 2 : 0; }

  std::shared_ptr<gfx::IndexBuffer> buffer;
  int32_t triangles = 0;
  uint16_t* locked = nullptr;
};

// For quad j: 4j, 4j+1, 4j+2, 4j+2, 4j+1, 4j+3 (the corners in strip order).
void FillQuadIndices(uint16_t* out, int32_t quads);

// Triangle-list indices of a grid of c x r vertices (row by row): two
// triangles per cell. False when c or r is below 2 or c x r exceeds 65,536.
bool CreateGridIndexBuffer(gfx::Device& device, int32_t c, int32_t r, IndexBufferHolder& out);
bool CreateGridIndexBuffer(int32_t c, int32_t r, IndexBufferHolder& out);  // on the current device

template <class V>
class ZQ_SimpleMesh : public ZQ_Frame {
 public:
  using Vertex = V;
  static constexpr uint32_t kStride = sizeof(V);

  ZQ_SimpleMesh() = default;
  // The frame part copied, the vertex buffer shared.
  ZQ_SimpleMesh(const ZQ_SimpleMesh&) = default;

  int32_t VertexCount() const { return vertices.count; }

  // FVF and stream 0.
  void BindStream(gfx::Device& device) const {
    device.SetFVF(V::kFVF);
    device.SetStreamSource(0, vertices.buffer, 0, kStride);
  }
  void DrawPrimitive(gfx::Device& device) const {
    if (!vertices.buffer || primitiveCount <= 0) return;
    device.DrawPrimitive(primitiveType, 0, uint32_t(primitiveCount));
  }
  void Draw(gfx::Device& device) const {
    BindStream(device);
    DrawPrimitive(device);
  }
  // Moves a quad's four vertices, in their order; everything else of each
  // vertex stays. False (nothing changed) without four vertices.
  bool SetQuadPositions(const math::Vec3& p0, const math::Vec3& p1, const math::Vec3& p2, const math::Vec3& p3) {
    V* v = vertices.count == 4 ? vertices.Lock() : nullptr;
    if (!v) return false;
    const math::Vec3* p[4] = {&p0, &p1, &p2, &p3};
    for (int i = 0; i < 4; ++i) {
      v[i].x = p[i]->x;
      v[i].y = p[i]->y;
      v[i].z = p[i]->z;
    }
    vertices.Unlock();
    return true;
  }

  VertexBufferHolder<V> vertices;
  gfx::PrimitiveType primitiveType = gfx::PrimitiveType::TriangleStrip;
  int32_t primitiveCount = 0;
};

template <class V>
class ZQ_IndexedMesh : public ZQ_SimpleMesh<V> {
 public:
  ZQ_IndexedMesh() = default;
  ZQ_IndexedMesh(const ZQ_IndexedMesh&) = default;

  int32_t TriangleCount() const { return indices.triangles; }

  // Four vertices and six indices per quad, as a triangle list. The quad
  // count is capped at what 16-bit indices address; it returns the quads
  // made (0 leaves the mesh without buffers). Meshes rewritten every frame
  // ask for a dynamic vertex buffer.
  int32_t CreateQuadBuffers(gfx::Device& device, int32_t n, uint32_t vertexUsage = gfx::UsageWriteOnly) {
    indices.Release();
    this->vertices.Release();
    this->primitiveType = gfx::PrimitiveType::TriangleList;
    this->primitiveCount = 0;
    if (n <= 0) return 0;
    if (n > kMaxQuadsPerMesh) n = kMaxQuadsPerMesh;
    if (!this->vertices.Create(device, 4 * n, vertexUsage)) return 0;
    if (!indices.Create(device, uint32_t(6 * n))) {
      this->vertices.Release();
      return 0;
    }
    indices.triangles = 2 * n;
    if (uint16_t* p = indices.Lock()) {
      FillQuadIndices(p, n);
      indices.Unlock();
    }
    return n;
  }
  // Both buffers go; the mesh draws nothing until they are made again.
  void ReleaseBuffers() {
    indices.Release();
    this->vertices.Release();
    this->primitiveCount = 0;
  }
  // On the current device; 0 without one.
  int32_t CreateQuadBuffers(int32_t n, uint32_t vertexUsage = gfx::UsageWriteOnly) {
    gfx::Device* device = CurrentDevice();
    if (!device) {
      indices.Release();
      this->vertices.Release();
      return 0;
    }
    return CreateQuadBuffers(*device, n, vertexUsage);
  }

  // Indices, FVF and stream 0.
  void Bind(gfx::Device& device) const {
    device.SetIndices(indices.buffer);
    this->BindStream(device);
  }
  // (type, 0, 0, vertex count, start index, triangles).
  void DrawIndexedRange(gfx::Device& device, uint32_t startIndex, int32_t triangles) const {
    if (!this->vertices.buffer || !indices.buffer || triangles <= 0) return;
    device.DrawIndexedPrimitive(this->primitiveType, 0, 0, uint32_t(this->vertices.count), startIndex,
                                uint32_t(triangles));
  }
  void DrawIndexed(gfx::Device& device) const { DrawIndexedRange(device, 0, indices.triangles); }
  void Draw(gfx::Device& device) const {
    Bind(device);
    DrawIndexed(device);
  }

  IndexBufferHolder indices;
};

// Base of the sprite objects' geometry arrays.
template <class V>
class ZQ_SpriteArrayT : public ZQ_IndexedMesh<V> {
 public:
  ZQ_SpriteArrayT() = default;
  ZQ_SpriteArrayT(const ZQ_SpriteArrayT&) = default;
};

// An indexed mesh drawn with one texture (quad batches, the grid, loaded meshes).
template <class V>
class ZQ_TexturedMesh : public ZQ_IndexedMesh<V> {
 public:
  ZQ_TexturedMesh() = default;
  ZQ_TexturedMesh(const ZQ_TexturedMesh&) = default;

  // Texture 0, indices, FVF, stream 0; the caller draws.
  void Bind(gfx::Device& device) const {
    device.SetTexture(0, texture);
    device.SetIndices(this->indices.buffer);
    this->BindStream(device);
  }
  void Draw(gfx::Device& device) const {
    Bind(device);
    this->DrawIndexed(device);
  }

  std::shared_ptr<gfx::Texture> texture;
};

// A loaded mesh with its texture, as the 3D objects draw it.
using ZQ_LitTexturedMesh = ZQ_TexturedMesh<DX_V::PNT>;
