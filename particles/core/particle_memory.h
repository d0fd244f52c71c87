#pragma once
// Where particles, their routines and their longer routine lists live:
// blocks of a few sizes cut from slabs that are kept. The particles born in
// a frame take the blocks of those that died before them, in the order they
// died, so a frame asks the heap for nothing once a system has reached its
// size, and a system's particles lie in memory much as they lie in its list.
// Any thread may allocate and free.
#include <cstddef>

namespace particle_memory {

// Blocks up to this size come from the slabs; larger ones from the heap.
inline constexpr size_t kMaxBlockBytes = 512;

// A block of at least `bytes`, aligned for any type (64 for a multiple of 64).
void* Allocate(size_t bytes);
// A block from Allocate, with the size it was asked for.
void Free(void* block, size_t bytes) noexcept;
// The slabs of every block size that nothing lives in go back to the heap.
void Trim();

struct Usage {
  size_t liveBlocks;  // handed out from the slabs and not freed
  size_t slabBytes;   // in the slabs kept
};
Usage CurrentUsage();

}  // namespace particle_memory
