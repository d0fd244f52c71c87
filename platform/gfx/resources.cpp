/*
 * Keeps the bytes of buffers and textures in CPU memory and counts versions, so that a reader can
 * tell when its copy or cached result is stale. In a buffer, Unlock merges each written range into
 * one dirty span, and MarkUploaded empties that span once its bytes have been taken. Textures
 * track changes by version alone, and lend out level 0 as a surface that lives inside the texture.
 */
#include "platform/gfx/resources.h"

#include <algorithm>
#include <cstring>

namespace gfx {

Buffer::Buffer(uint32_t length, uint32_t usage) : bytes_(length), usage_(usage) {}

void* Buffer::Lock(uint32_t offset, uint32_t size, uint32_t flags) {
  if (locked_ || offset > bytes_.size()) return nullptr;
  // The sum is taken in 64 bits so that it cannot wrap: offset 16 with size 0xFFFFFFF8 gives
  // 0x100000008 and is refused, where 32 bits would give 8.
  uint64_t end = size == 0 ? bytes_.size() : uint64_t(offset) + size;
  if (end > bytes_.size()) return nullptr;
  locked_ = true;
  lockWrites_ = (flags & LockReadOnly) == 0;
  lockBegin_ = offset;
  lockEnd_ = static_cast<uint32_t>(end);
  if (lockWrites_ && (flags & LockDiscard)) discarded_ = true;
  return bytes_.data() + offset;
}

void Buffer::Unlock() {
  if (!locked_) return;
  locked_ = false;
  if (!lockWrites_) return;
  // An empty span is replaced, not merged: its begin of 0 would stretch a write of [64, 96) to [0,
  // 96).
  if (dirtyBegin_ >= dirtyEnd_) {
    dirtyBegin_ = lockBegin_;
    dirtyEnd_ = lockEnd_;
  } else {
    dirtyBegin_ = std::min(dirtyBegin_, lockBegin_);
    dirtyEnd_ = std::max(dirtyEnd_, lockEnd_);
  }
  ++version_;
}

void Buffer::MarkUploaded() {
  dirtyBegin_ = dirtyEnd_ = 0;
  discarded_ = false;
}

uint32_t IndexBuffer::Index(uint32_t i) const {
  if (format_ == IndexFormat::Index32) {
    uint32_t v;
    std::memcpy(&v, Data() + size_t(i) * 4, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, Data() + size_t(i) * 2, 2);
  return v;
}

uint32_t IndexBuffer::MaxIndex() const {
  if (maxVersion_ != Version()) {
    uint32_t n = Length() / IndexSize(), m = 0;
    for (uint32_t i = 0; i < n; ++i) m = std::max(m, Index(i));
    max_ = m;
    maxVersion_ = Version();
  }
  return max_;
}

uint32_t FullMipCount(uint32_t width, uint32_t height) {
  uint32_t n = 1, s = std::max(width, height);
  while (s > 1) {
    s >>= 1;
    ++n;
  }
  return n;
}

Texture::Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format)
    : width_(width), height_(height), levels_(levels == 0 ? FullMipCount(width, height) : levels),
      usage_(usage), format_(format), surface0_(*this, GetLevelDesc(0)) {
  if (!IsRenderTarget()) bytes_.assign(size_t(Pitch()) * height_, 0);
}

SurfaceDesc Texture::GetLevelDesc(uint32_t level) const {
  SurfaceDesc d;
  d.format = format_;
  d.usage = usage_;
  // Shifting a 32-bit value by 32 or more is undefined, hence the cap at 31.
  d.width = std::max(1u, width_ >> std::min(level, 31u));
  d.height = std::max(1u, height_ >> std::min(level, 31u));
  return d;
}

LockedRect Texture::LockRect(uint32_t level, uint32_t) {
  LockedRect r;
  if (level != 0 || IsRenderTarget() || locked_) return r;
  locked_ = true;
  r.pitch = static_cast<int32_t>(Pitch());
  r.bits = bytes_.data();
  return r;
}

void Texture::UnlockRect(uint32_t level) {
  if (level != 0 || !locked_) return;
  locked_ = false;
  ++version_;
}

void Texture::SetData(std::vector<uint8_t> bytes) {
  if (IsRenderTarget() || bytes.size() != bytes_.size()) return;
  bytes_ = std::move(bytes);
  ++version_;
}

bool Texture::SamplesOpaque() const {
  if (format_ == Format::X8R8G8B8) return true;
  if (format_ != Format::A8R8G8B8 || IsRenderTarget() || bytes_.empty()) return false;
  if (opaque_version_ != version_) {
    opaque_version_ = version_;
    opaque_ = true;
    // B, G, R, A in memory.
    for (size_t i = 3; i < bytes_.size() && opaque_; i += 4) opaque_ = bytes_[i] == 0xFF;
  }
  return opaque_;
}

std::shared_ptr<Surface> Texture::GetSurfaceLevel(uint32_t level) {
  if (level != 0) return nullptr;
  // Shares the texture's reference count but points at the member. shared_from_this throws unless
  // a shared_ptr already owns the texture.
  return std::shared_ptr<Surface>(shared_from_this(), &surface0_);
}

std::shared_ptr<Texture> Surface::GetTexture() const {
  return container_ ? container_->shared_from_this() : texture_;
}

}  // namespace gfx
