/*
 * Creates, locks and fills 16-bit index buffers for quads and grids. Creation releases the old
 * buffer first, so a failure leaves the holder empty.
 */
#include "scene/render/mesh.h"

bool IndexBufferHolder::Create(gfx::Device& device, uint32_t n, uint32_t usage) {
  Release();
  if (n == 0 || n > uint32_t(kMaxVerticesPerBuffer) * 3) return false;
  buffer = device.CreateIndexBuffer(n * 2, usage, gfx::IndexFormat::Index16);
  return buffer != nullptr;
}

bool IndexBufferHolder::Create(uint32_t n, uint32_t usage) {
  gfx::Device* device = CurrentDevice();
  if (!device) {
    Release();
    return false;
  }
  return Create(*device, n, usage);
}

uint16_t* IndexBufferHolder::Lock() {
  if (!buffer || locked) return nullptr;
  locked = static_cast<uint16_t*>(buffer->Lock(0, 0, gfx::LockNone));
  return locked;
}

void IndexBufferHolder::Unlock() {
  if (!locked) return;
  locked = nullptr;
  buffer->Unlock();
}

void IndexBufferHolder::Release() {
  // Unlocking must come before the reset, while the buffer can still be reached.
  Unlock();
  buffer.reset();
  triangles = 0;
}

void FillQuadIndices(uint16_t* out, int32_t quads) {
  for (int32_t j = 0; j < quads; ++j) {
    // Fits 16 bits up to kMaxQuadsPerMesh: the last of 16,384 quads starts at 65,532 and ends at
    // 65,535.
    const auto b = static_cast<uint16_t>(4 * j);
    *out++ = b;
    *out++ = static_cast<uint16_t>(b + 1);
    *out++ = static_cast<uint16_t>(b + 2);
    *out++ = static_cast<uint16_t>(b + 2);
    *out++ = static_cast<uint16_t>(b + 1);
    *out++ = static_cast<uint16_t>(b + 3);
  }
}

bool CreateGridIndexBuffer(gfx::Device& device, int32_t c, int32_t r, IndexBufferHolder& out) {
  out.Release();
  // The product is taken in 64 bits so that large counts cannot overflow and slip past the limit.
  if (c < 2 || r < 2 || int64_t(c) * r > 65536) return false;
  const int32_t triangles = 2 * (c - 1) * (r - 1);
  if (!out.Create(device, uint32_t(triangles) * 3)) return false;
  uint16_t* p = out.Lock();
  if (!p) {
    out.Release();
    return false;
  }
  for (int32_t j = 0; j + 1 < r; ++j) {
    for (int32_t k = 0; k + 1 < c; ++k) {
      const int32_t i = j * c + k;
      // With c = 3 the first cell gives 0, 1, 3 and 3, 1, 4: two triangles sharing the diagonal.
      for (int32_t v : {i, i + 1, i + c, i + c, i + 1, i + c + 1}) *p++ = static_cast<uint16_t>(v);
    }
  }
  out.Unlock();
  // Set after Create, whose Release resets it to 0.
  out.triangles = triangles;
  return true;
}

bool CreateGridIndexBuffer(int32_t c, int32_t r, IndexBufferHolder& out) {
  gfx::Device* device = CurrentDevice();
  if (!device) {
    out.Release();
    return false;
  }
  return CreateGridIndexBuffer(*device, c, r, out);
}
