#include "platform/gfx/render_threads.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gfx::ThreadTrial;

TEST(RenderThreadCandidates, PowersOfTwoUpToHalfTheCores) {
  struct Case {
    uint32_t cores;
    std::vector<uint32_t> counts;
  };
  const Case cases[] = {
      {0, {1}}, {1, {1}}, {2, {1}}, {3, {1}}, {4, {1, 2}}, {8, {1, 2, 4}}, {15, {1, 2, 4, 7}}, {16, {1, 2, 4, 8}},
      {64, {1, 2, 4, 8, 16, 32}},
  };
  for (const Case& c : cases) EXPECT_EQ(gfx::RenderThreadCandidates(c.cores), c.counts) << c.cores << " cores";
}

TEST(ChooseRenderThreads, SmallestCountThatKeepsTheInterval) {
  // Measured on the machine this was written on (1920x1080, embedded scene).
  const std::vector<ThreadTrial> trials = {{1, 0.050}, {2, 0.028}, {4, 0.016}, {7, 0.014}};
  EXPECT_EQ(gfx::ChooseRenderThreads(trials, 0.060), 1u);
  EXPECT_EQ(gfx::ChooseRenderThreads(trials, 0.030), 2u);
  EXPECT_EQ(gfx::ChooseRenderThreads(trials, 0.028), 2u);  // exactly the interval keeps it
  EXPECT_EQ(gfx::ChooseRenderThreads(trials, 0.015), 7u);
  // The order the trials come in does not matter.
  const std::vector<ThreadTrial> shuffled = {{7, 0.014}, {2, 0.028}, {4, 0.016}, {1, 0.050}};
  EXPECT_EQ(gfx::ChooseRenderThreads(shuffled, 0.030), 2u);
}

TEST(ChooseRenderThreads, WithoutAKeeperTheSmallestWithinTenPercentOfTheFastest) {
  const std::vector<ThreadTrial> trials = {{1, 0.280}, {2, 0.150}, {4, 0.090}, {7, 0.085}};
  EXPECT_EQ(gfx::ChooseRenderThreads(trials, 0.030), 4u);  // 0.090 <= 0.085 x 1.1
  EXPECT_EQ(gfx::ChooseRenderThreads(trials, 0.0), 4u);    // back to back: no interval to keep
  // More threads that are slower than fewer (contention): the fastest is taken
  // and nothing larger is preferred.
  const std::vector<ThreadTrial> contended = {{1, 0.200}, {2, 0.120}, {4, 0.100}, {7, 0.130}};
  EXPECT_EQ(gfx::ChooseRenderThreads(contended, 0.030), 4u);
  // At the edge of the slack, and just outside it.
  EXPECT_EQ(gfx::ChooseRenderThreads(std::vector<ThreadTrial>{{2, 0.110}, {4, 0.100}}, 0.030), 2u);
  EXPECT_EQ(gfx::ChooseRenderThreads(std::vector<ThreadTrial>{{2, 0.1101}, {4, 0.100}}, 0.030), 4u);
  EXPECT_EQ(gfx::ChooseRenderThreads(std::vector<ThreadTrial>{}, 0.030), 0u);
}

TEST(ChooseRenderThreads, KeepsIntervalStopsTheSearch) {
  EXPECT_TRUE(gfx::KeepsInterval({2, 0.020}, 0.030));
  EXPECT_FALSE(gfx::KeepsInterval({2, 0.040}, 0.030));
  EXPECT_FALSE(gfx::KeepsInterval({2, 0.001}, 0.0));  // back to back: every count is tried
}

TEST(IsSoftwareRenderer, MesaSoftwareDriversOnly) {
  EXPECT_TRUE(gfx::IsSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(gfx::IsSoftwareRenderer("softpipe"));
  EXPECT_FALSE(gfx::IsSoftwareRenderer("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)"));
  EXPECT_FALSE(gfx::IsSoftwareRenderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
}

}  // namespace
