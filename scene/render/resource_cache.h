#pragma once
// Turns resource bytes into textures and meshes on the current device, and
// keeps what it made: by file path, by (module, id), by (module name, id)
// for records whose module is missing. Every key names everything that
// identifies a resource, so two modules with the same id never share.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "document/doc_types.h"
#include "document/named_blob.h"
#include "document/resource_modules.h"
#include "platform/gfx/picture_budget.h"
#include "platform/gfx/resources.h"
#include "platform/math.h"

namespace gfx {
class Device;
}

using TextureRef = std::shared_ptr<gfx::Texture>;

// A texture with the size of the picture it was made from (not the texture's
// rounded size).
struct TextureInfo {
  TextureRef texture;
  uint32_t width = 0;
  uint32_t height = 0;
  float aspect = 1.0f;  // height / width

  void Set(TextureRef t, uint32_t w, uint32_t h);
};

// Height over width; a zero width gives 1.
float PictureAspect(uint32_t width, uint32_t height);

// A loaded .x mesh: XYZ|NORMAL|TEX1 vertices, 16-bit indices, three per face.
// Copies share the buffers.
struct MeshBuffers {
  std::shared_ptr<gfx::VertexBuffer> vertices;
  std::shared_ptr<gfx::IndexBuffer> indices;
  uint32_t vertexCount = 0;
  uint32_t faceCount = 0;
  float radius = 0.0f;
  math::Vec3 centre;
};

// A reference-counted heap buffer; copies share it.
class SharedBytes {
 public:
  // Replaces the buffer with a new one of n zero bytes.
  void Allocate(size_t n);
  void Reset() { block_.reset(); size_ = 0; }
  uint8_t* Data() const { return block_.get(); }
  size_t Size() const { return size_; }
  std::span<const uint8_t> Bytes() const { return {block_.get(), size_}; }
  long UseCount() const { return block_.use_count(); }

 private:
  std::shared_ptr<uint8_t[]> block_;
  size_t size_ = 0;
};

// One raw frame of a particle texture.
struct FrameRecord {
  uint32_t size = 0;
  SharedBytes bytes;
  float duration = 0.0f;  // seconds
  tpx_string name;        // the source file's name, when read from a file
};

// Reads a regular file (at most 256 MiB) into the record; anything else
// leaves the record as it was and gives false.
bool ReadWholeFile(FrameRecord& record, const tpx_string& path);

class ResourceCache {
 public:
  ResourceCache();
  ~ResourceCache();
  ResourceCache(const ResourceCache&) = delete;
  ResourceCache& operator=(const ResourceCache&) = delete;

  // The most recently created cache that still exists, or null.
  static ResourceCache* Current();

  // Where a module name leads: found and the handle, or not found. Only
  // found modules are remembered, so a missing one is tried again.
  std::pair<bool, ModuleHandle> ResolveModule(const tpx_string& moduleName);

  // The record's texture: from its bytes, the file it names, or its module.
  // A picture that cannot be had (missing, undecodable, over the budget)
  // is no texture with a 0 x 0 size, wherever it was missing from.
  TextureInfo GetTexture(const ResourceRecord& record);
  // The program's own "DZQ" picture with a full mip chain.
  TextureRef GetProgramTexture(int32_t resourceId);
  // The record's mesh, cached by (module, id) when it comes from a module.
  MeshBuffers GetMesh(const ResourceRecord& record, uint32_t stride);

  size_t CachedTextureCount() const;
  size_t CachedMeshCount() const { return meshes_.size(); }

  // What the pictures decoded through this cache may take, together (the
  // document's budget when a document manager made the cache).
  const std::shared_ptr<gfx::PictureBudget>& Budget() const { return budget_; }
  void SetBudget(std::shared_ptr<gfx::PictureBudget> budget) { budget_ = std::move(budget); }

 private:
  std::shared_ptr<gfx::PictureBudget> budget_ = gfx::PictureBudget::Make();
  std::map<int32_t, TextureRef> program_textures_;
  std::map<tpx_string, TextureInfo> textures_by_path_;
  std::map<std::pair<ModuleHandle, int32_t>, TextureInfo> module_textures_;
  std::map<std::pair<tpx_string, int32_t>, TextureInfo> orphan_textures_;
  std::map<std::pair<ModuleHandle, int32_t>, MeshBuffers> meshes_;
  std::map<tpx_string, ModuleHandle> modules_;
};

// Texture and mesh makers on the current device. Pictures get their
// power-of-two size, one level, stretched with a triangle filter, charged to
// the budget when one is given (a picture that does not fit is none).
TextureInfo TextureFromMemory(std::span<const uint8_t> bytes, std::shared_ptr<gfx::PictureBudget> budget = nullptr);
TextureInfo TextureFromFile(const tpx_string& path, std::shared_ptr<gfx::PictureBudget> budget = nullptr);
MeshBuffers MeshFromMemory(std::span<const uint8_t> bytes, uint32_t stride);
MeshBuffers MeshFromFile(const tpx_string& path, uint32_t stride);
