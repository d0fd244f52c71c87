// The CPUs the process may use: the affinity mask narrowed as taskset does,
// and the cgroup quotas of both hierarchies read from a fixture tree, the
// tightest of a group and its parents taken.
#include <gtest/gtest.h>
#include <sched.h>

#include <optional>
#include <string>

#include "platform/sys/cpu_count.h"
#include "tests/platform/sys/sys_test_util.h"

namespace {

// The calling thread's affinity for the test's life, then as it was.
class ScopedAffinity {
 public:
  ScopedAffinity() { ok_ = sched_getaffinity(0, sizeof old_, &old_) == 0; }
  ~ScopedAffinity() {
    if (ok_) sched_setaffinity(0, sizeof old_, &old_);
  }
  bool ok() const { return ok_; }
  const cpu_set_t& old() const { return old_; }

 private:
  cpu_set_t old_{};
  bool ok_ = false;
};

TEST(CpuCount, FollowsANarrowedAffinity) {
  ScopedAffinity saved;
  ASSERT_TRUE(saved.ok());
  const int allowed = CPU_COUNT(&saved.old());
  ASSERT_EQ(sys::AffinityCpuCount(), std::optional<uint32_t>(uint32_t(allowed)));
  if (allowed < 2) GTEST_SKIP() << "one CPU allowed: nothing to narrow";
  // The first two CPUs of the mask, as `taskset -c A,B` would leave.
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &saved.old())) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  EXPECT_EQ(sys::AffinityCpuCount(), std::optional<uint32_t>(2u));
  const uint32_t usable = sys::UsableCpuCount();
  EXPECT_GE(usable, 1u);
  EXPECT_LE(usable, 2u);
}

TEST(CpuCount, CgroupQuotaRoundedUpTightestOfTheGroupAndItsParents) {
  systest::TempDir root;
  const auto write = [&](const std::string& file, const std::string& text) {
    std::filesystem::create_directories((root.path() / file).parent_path());
    systest::WriteAll(root.path() / file, text);
  };
  // The unified hierarchy: a container's group under a parent with a limit.
  write("cpu.max", "max 100000\n");
  write("box/cpu.max", "450000 100000\n");
  write("box/app/cpu.max", "max 100000\n");
  write("loose/cpu.max", "max 100000\n");
  write("tight/cpu.max", "150000 100000\n");
  write("tight/inner/cpu.max", "700000 100000\n");
  // The older hierarchy, mounted as "cpu,cpuacct".
  write("cpu,cpuacct/job/cpu.cfs_quota_us", "250000\n");
  write("cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
  write("cpu,cpuacct/free/cpu.cfs_quota_us", "-1\n");
  write("cpu,cpuacct/free/cpu.cfs_period_us", "100000\n");
  write("cpu,cpuacct/tiny/cpu.cfs_quota_us", "1000\n");
  write("cpu,cpuacct/tiny/cpu.cfs_period_us", "100000\n");
  write("bad/cpu.max", "lots 100000\n");
  write("zero/cpu.max", "100000 0\n");
  struct Case {
    const char* membership;
    std::optional<uint32_t> cpus;
  };
  const Case cases[] = {
      {"0::/box/app\n", 5u},                      // the parent's 4.5 CPUs
      {"0::/loose\n", std::nullopt},              // "max": no quota
      {"0::/tight/inner\n", 2u},                  // the parent's 1.5 is tighter than the group's 7
      {"0::/missing/group\n", std::nullopt},      // nothing written on the way up
      {"0::/../../outside\n", std::nullopt},      // outside the namespace: the mount's own root
      {"2:cpu,cpuacct:/job\n1:memory:/x\n", 3u},  // 2.5 CPUs
      {"2:cpu,cpuacct:/free\n", std::nullopt},    // -1: no quota
      {"2:cpu,cpuacct:/tiny\n", 1u},              // a hundredth of a CPU is still one
      {"2:cpuacct:/job\n", std::nullopt},         // not the cpu controller
      {"2:cpu,cpuacct:/job\n0::/tight\n", 2u},    // both hierarchies: the tighter
      {"0::/bad\n0::/zero\n", std::nullopt},      // unreadable quotas are none
      {"", std::nullopt},
      {"garbage without colons", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sys::CgroupCpuLimit(root.path(), c.membership), c.cpus) << c.membership;
}

}  // namespace
