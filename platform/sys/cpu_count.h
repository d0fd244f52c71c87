#pragma once
// The CPUs this process may use, which is what sizing its threads should
// go by: the machine's core count overstates it under taskset (the affinity
// mask) and in a container held to a CPU quota (a cgroup's cpu.max, or
// cpu.cfs_quota_us over cpu.cfs_period_us in the older hierarchy).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace sys {

// The least of the calling thread's affinity mask and the cgroup quota,
// rounded up to whole CPUs; at least 1.
uint32_t UsableCpuCount();

// The CPUs of the calling thread's affinity mask; none when it cannot be read.
std::optional<uint32_t> AffinityCpuCount();

// The CPU quota, in whole CPUs rounded up, of the cgroups `membership` (the
// text of /proc/self/cgroup) names under `cgroupRoot` (/sys/fs/cgroup), the
// tightest of the group and its parents; none when none sets a quota.
std::optional<uint32_t> CgroupCpuLimit(const std::filesystem::path& cgroupRoot, std::string_view membership);

}  // namespace sys
