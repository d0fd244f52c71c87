// The blocks particles and routines live in: distinct, aligned, counted,
// used again once freed so that a steady churn keeps its slabs, and safe
// to take from two threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "particles/core/particle_memory.h"

namespace {

using particle_memory::Allocate;
using particle_memory::CurrentUsage;
using particle_memory::Free;

TEST(ParticleMemory, BlocksAreDistinctAlignedAndCountedUntilFreed) {
  const size_t sizes[] = {0, 1, 16, 40, 64, 192, 500, particle_memory::kMaxBlockBytes,
                          particle_memory::kMaxBlockBytes + 1, 4000};
  const size_t before = CurrentUsage().liveBlocks;
  std::vector<void*> blocks;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    void* b = Allocate(sizes[i]);
    ASSERT_NE(b, nullptr);
    const uintptr_t at = reinterpret_cast<uintptr_t>(b);
    EXPECT_EQ(at % 16, 0u) << sizes[i];
    if (sizes[i] % 64 == 0 && sizes[i] <= particle_memory::kMaxBlockBytes && sizes[i] > 0) {
      EXPECT_EQ(at % 64, 0u) << sizes[i];
    }
    std::memset(b, int(i + 1), sizes[i]);
    blocks.push_back(b);
  }
  // The larger ones come from the heap and are not counted.
  EXPECT_EQ(CurrentUsage().liveBlocks, before + 8);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
    for (size_t k = 0; k < sizes[i]; ++k) ASSERT_EQ(bytes[k], i + 1) << "block of " << sizes[i] << " overwritten";
    Free(blocks[i], sizes[i]);
  }
  EXPECT_EQ(CurrentUsage().liveBlocks, before);
}

TEST(ParticleMemory, ASteadyChurnKeepsItsSlabsAndTrimHandsEmptyOnesBack) {
  // A size nothing else here uses: a system of 5,000 particles, 300 of
  // them dying and born again in each of 200 frames.
  constexpr size_t kBytes = 496;
  particle_memory::Trim();  // what earlier tests left
  std::deque<void*> live;
  for (int i = 0; i < 5000; ++i) live.push_back(Allocate(kBytes));
  const size_t slabs = CurrentUsage().slabBytes;
  for (int frame = 0; frame < 200; ++frame) {
    for (int i = 0; i < 300; ++i) {
      Free(live.front(), kBytes);
      live.pop_front();
    }
    for (int i = 0; i < 300; ++i) live.push_back(Allocate(kBytes));
  }
  EXPECT_EQ(CurrentUsage().slabBytes, slabs) << "the dead's blocks serve the newborn";
  void* kept = live.back();
  live.pop_back();
  for (void* b : live) Free(b, kBytes);
  particle_memory::Trim();
  EXPECT_EQ(CurrentUsage().slabBytes, slabs) << "a block of the size still lives";
  std::memset(kept, 0x5A, kBytes);
  Free(kept, kBytes);
  particle_memory::Trim();
  EXPECT_LT(CurrentUsage().slabBytes, slabs) << "nothing lives in them any more";
}

TEST(ParticleMemory, TwoThreadsTakeAndGiveBack) {
  const size_t before = CurrentUsage().liveBlocks;
  auto churn = [] {
    std::vector<void*> mine;
    for (int round = 0; round < 50; ++round) {
      for (int i = 0; i < 200; ++i) mine.push_back(Allocate(size_t(16 + 16 * (i % 12))));
      for (size_t i = 0; i < mine.size(); ++i) Free(mine[i], size_t(16 + 16 * (i % 12)));
      mine.clear();
    }
  };
  std::thread a(churn), b(churn);
  a.join();
  b.join();
  EXPECT_EQ(CurrentUsage().liveBlocks, before);
}

}  // namespace
