/*
 * Serves blocks up to kMaxBlockBytes from one first-in, first-out queue per size, and passes
 * larger requests straight to the global heap. Allocate and Free both round the byte count the
 * same way, and that alone picks the queue, so blocks carry no header. One mutex guards all the
 * queues and their counts. Memory moves from slab to queue to caller and back to the queue; slabs
 * leave only through Trim, a whole size at a time.
 */
#include "particles/core/particle_memory.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define DP_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DP_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(DP_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define DP_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define DP_POISON(p, n) ((void)(p), (void)(n))
#define DP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace particle_memory {
namespace {

constexpr size_t kGranule = 16;
// 512 / 16 gives 32 sizes: 16, 32, and so on up to 512.
constexpr size_t kSizes = kMaxBlockBytes / kGranule;
constexpr size_t kSlabBytes = 64 * 1024;
// A block starts at a multiple of its size from the slab's start, so sizes that are multiples of
// 64 inherit this alignment; a 48-byte block is sure of 16 only.
constexpr std::align_val_t kSlabAlignment{64};

struct SlabDelete {
  void operator()(std::byte* p) const { ::operator delete(p, kSlabAlignment); }
};
using Slab = std::unique_ptr<std::byte, SlabDelete>;

// The link is written into the waiting block itself, so the smallest block must have room for a
// pointer.
struct FreeBlock {
  FreeBlock* next;
};

// The blocks of one size. Free blocks wait in a queue, so they are handed
// out again in the order they were freed. (A sanitizer build marks them
// unreadable while they wait.)
class BlockSize {
 public:
  void* Take(size_t bytes) {
    if (!head_) Grow(bytes);
    FreeBlock* b = head_;
    // The block must be readable before its link is read on the next line.
    DP_UNPOISON(b, bytes);
    head_ = b->next;
    // Without this, the next Queue would write its link into a block already handed out.
    if (!head_) tail_ = nullptr;
    ++live_;
    return b;
  }

  void Give(void* p, size_t bytes) {
    Queue(static_cast<FreeBlock*>(p), bytes);
    --live_;
  }

  // With no live block, every block is in the queue, so queue and slabs can be dropped together;
  // one live block keeps all slabs of its size.
  void TrimIfEmpty(size_t bytes) {
    if (live_ != 0) return;
    for (const Slab& s : slabs_) DP_UNPOISON(s.get(), BlocksPerSlab(bytes) * bytes);
    slabs_.clear();
    head_ = tail_ = nullptr;
  }

  size_t Live() const { return live_; }
  size_t SlabBytes() const { return slabs_.size() * kSlabBytes; }

 private:
  // Rounds down: 65536 / 48 gives 1365 blocks and leaves 16 bytes unused at the slab's end.
  static size_t BlocksPerSlab(size_t bytes) { return kSlabBytes / bytes; }

  void Queue(FreeBlock* b, size_t bytes) {
    b->next = nullptr;
    if (tail_) {
      DP_UNPOISON(tail_, sizeof(FreeBlock));
      tail_->next = b;
      DP_POISON(tail_, sizeof(FreeBlock));
    } else {
      head_ = b;
    }
    tail_ = b;
    DP_POISON(b, bytes);
  }

  void Grow(size_t bytes) {
    slabs_.emplace_back(static_cast<std::byte*>(::operator new(kSlabBytes, kSlabAlignment)));
    std::byte* s = slabs_.back().get();
    for (size_t i = 0; i < BlocksPerSlab(bytes); ++i) Queue(reinterpret_cast<FreeBlock*>(s + i * bytes), bytes);
  }

  std::vector<Slab> slabs_;
  FreeBlock* head_ = nullptr;
  FreeBlock* tail_ = nullptr;
  size_t live_ = 0;
};

struct Pools {
  std::mutex mutex;
  BlockSize sizes[kSizes];
};

// Never destroyed: a particle may still be released while the program's
// statics go.
Pools& ThePools() {
  alignas(Pools) static std::byte storage[sizeof(Pools)];
  static Pools* pools = ::new (storage) Pools();
  return *pools;
}

// 0 and 1 give 16, 17 gives 32, 512 stays 512; rounded / kGranule - 1 is then an index from 0 to
// 31.
size_t Rounded(size_t bytes) { return bytes == 0 ? kGranule : (bytes + kGranule - 1) / kGranule * kGranule; }

}  // namespace

void* Allocate(size_t bytes) {
  if (bytes > kMaxBlockBytes) return ::operator new(bytes);
  const size_t rounded = Rounded(bytes);
  Pools& pools = ThePools();
  std::lock_guard<std::mutex> lock(pools.mutex);
  return pools.sizes[rounded / kGranule - 1].Take(rounded);
}

// The size must round as it did in Allocate: 100 bytes use the 112-byte queue, and freeing them as
// 90 would put the block among the 96-byte ones.
void Free(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (bytes > kMaxBlockBytes) {
    ::operator delete(block);
    return;
  }
  const size_t rounded = Rounded(bytes);
  Pools& pools = ThePools();
  std::lock_guard<std::mutex> lock(pools.mutex);
  pools.sizes[rounded / kGranule - 1].Give(block, rounded);
}

void Trim() {
  Pools& pools = ThePools();
  std::lock_guard<std::mutex> lock(pools.mutex);
  for (size_t i = 0; i < kSizes; ++i) pools.sizes[i].TrimIfEmpty((i + 1) * kGranule);
}

Usage CurrentUsage() {
  Pools& pools = ThePools();
  std::lock_guard<std::mutex> lock(pools.mutex);
  Usage u{0, 0};
  for (const BlockSize& s : pools.sizes) {
    u.liveBlocks += s.Live();
    u.slabBytes += s.SlabBytes();
  }
  return u;
}

}  // namespace particle_memory
