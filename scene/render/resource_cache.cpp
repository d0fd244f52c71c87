/*
 * Makes textures and meshes from bytes, files and module resources, and remembers results so a
 * repeated request shares the same device objects. A request to the cache resolves the record's
 * module name, finds the bytes, hands them to one of the free makers and stores what comes back.
 * The makers work on the current device and give an empty result when there is none. A failed load
 * is not final: an entry without a texture is tried again at the next request, and a mesh without
 * vertices is never stored.
 */
#include "scene/render/resource_cache.h"

#include <algorithm>
#include <vector>

#include "document/load_stop.h"
#include "platform/gfx/device.h"
#include "platform/gfx/file_bytes.h"
#include "platform/gfx/mesh_loader.h"
#include "platform/gfx/texture_loader.h"
#include "platform/text.h"
#include "scene/render/current_device.h"

float PictureAspect(uint32_t width, uint32_t height) {
  return width == 0 ? 1.0f : static_cast<float>(height) / static_cast<float>(width);
}

void TextureInfo::Set(TextureRef t, uint32_t w, uint32_t h) {
  texture = std::move(t);
  width = w;
  height = h;
  aspect = PictureAspect(w, h);
}

void SharedBytes::Allocate(size_t n) {
  // The trailing parentheses zero the block. A size of 0 still allocates one byte, so Data() is
  // not null while Size() says 0. Copies made earlier keep the old block.
  block_ = std::shared_ptr<uint8_t[]>(new uint8_t[n == 0 ? 1 : n]());
  size_ = n;
}

bool ReadWholeFile(FrameRecord& record, const tpx_string& path) {
  std::vector<uint8_t> bytes;
  // The read goes into a local vector first, so a failure returns before the record is touched.
  if (!gfx::ReadResourceFile(plat::ToUtf8(path), &bytes, nullptr)) return false;
  record.bytes.Allocate(bytes.size());
  std::copy(bytes.begin(), bytes.end(), record.bytes.Data());
  record.size = static_cast<uint32_t>(bytes.size());
  return true;
}

// --- makers ------------------------------------------------------------------

namespace {

TextureInfo FromLoaded(gfx::LoadedTexture loaded) {
  TextureInfo info;
  // A failed load returns the default info: no texture, 0 x 0, aspect 1.
  if (loaded) info.Set(std::move(loaded.texture), loaded.info.width, loaded.info.height);
  return info;
}

MeshBuffers FromMesh(const gfx::XMesh& mesh, uint32_t stride) {
  MeshBuffers out;
  gfx::Device* device = CurrentDevice();
  if (!device) return out;
  gfx::MeshGeometry g = gfx::CreateMeshGeometry(*device, mesh, stride);
  out.vertices = std::move(g.vertices);
  out.indices = std::move(g.indices);
  // Without a vertex buffer both counts are 0, whatever the geometry says; GetMesh relies on this
  // to tell a failed mesh from a usable one.
  out.vertexCount = out.vertices ? g.vertexCount : 0;
  out.faceCount = out.vertices ? g.faceCount : 0;
  out.radius = g.radius;
  out.centre = g.centre;
  return out;
}

}  // namespace

TextureInfo TextureFromMemory(std::span<const uint8_t> bytes, std::shared_ptr<gfx::PictureBudget> budget) {
  gfx::Device* device = CurrentDevice();
  if (!device || bytes.empty()) return {};
  gfx::TextureLoadOptions options;
  options.budget = std::move(budget);
  options.cancelled = LoadStopRequested;
  return FromLoaded(gfx::CreateTextureFromMemory(*device, bytes, options));
}

TextureInfo TextureFromFile(const tpx_string& path, std::shared_ptr<gfx::PictureBudget> budget) {
  gfx::Device* device = CurrentDevice();
  if (!device || path.empty()) return {};
  gfx::TextureLoadOptions options;
  options.budget = std::move(budget);
  options.cancelled = LoadStopRequested;
  return FromLoaded(gfx::CreateTextureFromFile(*device, plat::ToUtf8(path), options));
}

MeshBuffers MeshFromMemory(std::span<const uint8_t> bytes, uint32_t stride) {
  gfx::XMesh mesh;
  if (bytes.empty() || !gfx::LoadXMesh(bytes, &mesh, nullptr)) return {};
  return FromMesh(mesh, stride);
}

MeshBuffers MeshFromFile(const tpx_string& path, uint32_t stride) {
  // Through the bounded reader: only regular files below the cap.
  std::vector<uint8_t> bytes;
  if (path.empty() || !gfx::ReadResourceFile(plat::ToUtf8(path), &bytes, nullptr)) return {};
  return MeshFromMemory(bytes, stride);
}

// --- the cache ---------------------------------------------------------------

namespace {
// Live caches in creation order; the last is the current one.
std::vector<ResourceCache*>& LiveCaches() {
  // A function-local static is built on first use, so a cache created during static initialisation
  // already finds the list.
  static std::vector<ResourceCache*> caches;
  return caches;
}
}  // namespace

ResourceCache::ResourceCache() { LiveCaches().push_back(this); }

// Erases by value, not from the back, so caches may go in any order; if the current one goes, the
// latest one left takes over.
ResourceCache::~ResourceCache() { std::erase(LiveCaches(), this); }

ResourceCache* ResourceCache::Current() { return LiveCaches().empty() ? nullptr : LiveCaches().back(); }

std::pair<bool, ModuleHandle> ResourceCache::ResolveModule(const tpx_string& moduleName) {
  if (auto it = modules_.find(moduleName); it != modules_.end()) return {true, it->second};
  // The leading :: selects the free function, which the member of the same name hides here.
  std::optional<ModuleHandle> found = ::ResolveModule(moduleName);
  // The program's handle only fills the pair; callers must check the flag before using it.
  if (!found) return {false, ModuleHandle::Program()};
  modules_.emplace(moduleName, *found);
  return {true, *found};
}

TextureInfo ResourceCache::GetTexture(const ResourceRecord& record) {
  if (!record.Name().empty()) {
    // A named record that carries its own bytes bypasses the maps and is decoded anew on every
    // call.
    if (record.Size() != 0) return TextureFromMemory(record.Bytes(), budget_);
    // The lookup inserts an empty entry, which stays if the file cannot be loaded and is filled by
    // a later call that succeeds.
    TextureInfo& entry = textures_by_path_[record.Name()];
    if (!entry.texture) entry = TextureFromFile(record.Name(), budget_);
    return entry;
  }
  auto [found, module] = ResolveModule(record.ModuleName());
  if (found) {
    TextureInfo& entry = module_textures_[{module, record.ResourceId()}];
    if (entry.texture) return entry;
    TextureInfo made;
    // The module's resource comes first; the record's own bytes step in when it is absent or
    // cannot be decoded.
    if (auto bytes = module.Find(kDocResourceType, record.ResourceId())) made = TextureFromMemory(*bytes, budget_);
    if (!made.texture) made = TextureFromMemory(record.Bytes(), budget_);
    entry = made;
    return entry;
  }
  // No such module: the record's own bytes, or nothing at all (no texture,
  // no size), as a picture missing from a module or from the disk is.
  TextureInfo& entry = orphan_textures_[{record.ModuleName(), record.ResourceId()}];
  if (!entry.texture) entry = TextureFromMemory(record.Bytes(), budget_);
  return entry;
}

TextureRef ResourceCache::GetProgramTexture(int32_t resourceId) {
  TextureRef& entry = program_textures_[resourceId];
  if (entry) return entry;
  gfx::Device* device = CurrentDevice();
  auto bytes = ModuleHandle::Program().Find(kDocResourceType, resourceId);
  if (!device || !bytes) return nullptr;
  // Neither the cache's budget nor the load stop is passed on here, unlike for document pictures.
  gfx::TextureLoadOptions options;
  options.mipLevels = gfx::kDefaultSize;
  options.filter = gfx::ImageFilter::None;
  entry = gfx::CreateTextureFromMemory(*device, *bytes, options).texture;
  return entry;
}

MeshBuffers ResourceCache::GetMesh(const ResourceRecord& record, uint32_t stride) {
  auto [found, module] = ResolveModule(record.ModuleName());
  if (found) {
    auto key = std::make_pair(module, record.ResourceId());
    if (auto it = meshes_.find(key); it != meshes_.end()) return it->second;
    auto bytes = module.Find(kDocResourceType, record.ResourceId());
    MeshBuffers mesh = bytes ? MeshFromMemory(*bytes, stride) : MeshBuffers{};
    // Storing a failed mesh would make the failure permanent, since the lookup above returns
    // whatever it finds.
    if (mesh.vertexCount != 0) meshes_.emplace(key, mesh);
    return mesh;
  }
  // Meshes from the record's bytes or a file are not cached: each call builds new buffers.
  if (record.Size() != 0) return MeshFromMemory(record.Bytes(), stride);
  return MeshFromFile(record.Name(), stride);
}

size_t ResourceCache::CachedTextureCount() const {
  // Counts map entries, including empty ones left by failed loads.
  return program_textures_.size() + textures_by_path_.size() + module_textures_.size() + orphan_textures_.size();
}
