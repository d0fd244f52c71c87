#pragma once
// Device objects: vertex and index buffers, textures and surfaces. Each keeps
// its bytes on the CPU side (buffers and ordinary textures survive device loss
// that way); a device attaches its own GPU copy through `backend`.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace gfx {

class Texture;

// A device's per-object data (GL names and the like).
struct BackendData {
  virtual ~BackendData() = default;
};

class Buffer {
 public:
  Buffer(uint32_t length, uint32_t usage);
  virtual ~Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  uint32_t Length() const { return static_cast<uint32_t>(bytes_.size()); }
  uint32_t GetUsage() const { return usage_; }
  // Locks [offset, offset + size) (size 0: to the end). Null when the buffer is
  // already locked or the range is outside it.
  void* Lock(uint32_t offset = 0, uint32_t size = 0, uint32_t flags = LockNone);
  void Unlock();
  bool IsLocked() const { return locked_; }

  const uint8_t* Data() const { return bytes_.data(); }
  // Changes with every unlock of a writing lock.
  uint64_t Version() const { return version_; }
  // The bytes written since the device last took them ([begin, end), empty when begin >= end).
  uint32_t DirtyBegin() const { return dirtyBegin_; }
  uint32_t DirtyEnd() const { return dirtyEnd_; }
  bool DiscardedSinceUpload() const { return discarded_; }
  void MarkUploaded();

  mutable std::unique_ptr<BackendData> backend;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t usage_;
  bool locked_ = false;
  bool lockWrites_ = false;
  bool discarded_ = false;
  uint32_t lockBegin_ = 0, lockEnd_ = 0;
  uint32_t dirtyBegin_ = 0, dirtyEnd_ = 0;
  uint64_t version_ = 1;
};

class VertexBuffer : public Buffer {
 public:
  VertexBuffer(uint32_t length, uint32_t usage, VertexFormat format)
      : Buffer(length, usage), format_(format) {}
  VertexFormat GetFormat() const { return format_; }

 private:
  VertexFormat format_;
};

class IndexBuffer : public Buffer {
 public:
  IndexBuffer(uint32_t length, uint32_t usage, IndexFormat format)
      : Buffer(length, usage), format_(format) {}
  IndexFormat GetFormat() const { return format_; }
  uint32_t IndexSize() const { return format_ == IndexFormat::Index32 ? 4 : 2; }
  uint32_t Index(uint32_t i) const;  // i must be below Length() / IndexSize()
  // Largest index in the buffer (kept until the next unlock).
  uint32_t MaxIndex() const;

 private:
  IndexFormat format_;
  mutable uint64_t maxVersion_ = 0;
  mutable uint32_t max_ = 0;
};

// A drawable surface: level 0 of a texture, the back buffer, or a depth surface.
class Surface {
 public:
  enum class Kind { TextureLevel, BackBuffer, DepthStencil };
  Surface(Kind kind, SurfaceDesc desc, std::shared_ptr<Texture> texture)
      : kind_(kind), desc_(desc), texture_(std::move(texture)) {}
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  Kind GetKind() const { return kind_; }
  const SurfaceDesc& GetDesc() const { return desc_; }
  // The texture whose level 0 this is (also the back buffer's storage texture), or null.
  std::shared_ptr<Texture> GetTexture() const;

  mutable std::unique_ptr<BackendData> backend;

 private:
  friend class Texture;
  // Level 0 of `container`, which holds this surface inside itself.
  Surface(Texture& container, SurfaceDesc desc)
      : kind_(Kind::TextureLevel), desc_(desc), container_(&container) {}

  Kind kind_;
  SurfaceDesc desc_;
  std::shared_ptr<Texture> texture_;
  Texture* container_ = nullptr;
};

// A 2D texture. Ordinary textures keep level 0 on the CPU side (lock/unlock);
// render targets live on the device only and are lost with it.
class Texture : public std::enable_shared_from_this<Texture> {
 public:
  Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format);
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Levels() const { return levels_; }
  Format GetFormat() const { return format_; }
  uint32_t GetUsage() const { return usage_; }
  bool IsRenderTarget() const { return (usage_ & UsageRenderTarget) != 0; }
  SurfaceDesc GetLevelDesc(uint32_t level) const;

  // Level 0 only; a render target cannot be locked (bits stay null).
  LockedRect LockRect(uint32_t level, uint32_t flags = LockNone);
  void UnlockRect(uint32_t level);
  bool IsLocked() const { return locked_; }
  // Level 0 surface (render target binding, copies); null for other levels.
  // Always the same object, which keeps the texture alive while it is held.
  std::shared_ptr<Surface> GetSurfaceLevel(uint32_t level);

  // Level 0 bytes of an ordinary texture, rows of Pitch() bytes, top row first.
  const std::vector<uint8_t>& Data() const { return bytes_; }
  uint32_t Pitch() const { return width_ * BytesPerPixel(format_); }
  uint64_t Version() const { return version_; }
  // Replaces level 0 bytes of an ordinary texture (size must match).
  void SetData(std::vector<uint8_t> bytes);
  // True when every sample reads alpha 1: a format without alpha, or
  // ordinary A8R8G8B8 bytes whose alpha is 255 throughout (looked at once
  // per version). A render target's alpha is not known.
  bool SamplesOpaque() const;

  std::string name;  // shown by the recording device
  mutable std::unique_ptr<BackendData> backend;

 private:
  uint32_t width_, height_, levels_, usage_;
  Format format_;
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
  uint64_t version_ = 1;
  mutable uint64_t opaque_version_ = 0;
  mutable bool opaque_ = false;
  // Handed out sharing the texture's ownership: no allocation per call.
  Surface surface0_;
};

uint32_t FullMipCount(uint32_t width, uint32_t height);

}  // namespace gfx
