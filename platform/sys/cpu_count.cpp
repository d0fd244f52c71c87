#include "platform/sys/cpu_count.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace sys {

namespace {

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, size_t most = 256) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(most, '\0');
  in.read(text.data(), std::streamsize(most));
  text.resize(size_t(in.gcount()));
  return text;
}

std::optional<int64_t> ParseInteger(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A quota of `quota` microseconds every `period`: the CPUs it keeps busy,
// rounded up. None for no quota (negative, as the older hierarchy writes it).
std::optional<uint32_t> QuotaCpus(std::optional<int64_t> quota, std::optional<int64_t> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  const int64_t cpus = (*quota + *period - 1) / *period;
  return uint32_t(std::clamp<int64_t>(cpus, 1, 1 << 20));
}

// cpu.max: "QUOTA PERIOD", or "max PERIOD" for none.
std::optional<uint32_t> CpuMaxCpus(const std::filesystem::path& dir) {
  const std::optional<std::string> text = ReadSmallFile(dir / "cpu.max");
  if (!text) return std::nullopt;
  const std::string_view s = *text;
  const size_t space = s.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  return QuotaCpus(ParseInteger(s.substr(0, space)), ParseInteger(s.substr(space + 1)));
}

std::optional<uint32_t> CfsCpus(const std::filesystem::path& dir) {
  const std::optional<std::string> quota = ReadSmallFile(dir / "cpu.cfs_quota_us");
  const std::optional<std::string> period = ReadSmallFile(dir / "cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  return QuotaCpus(ParseInteger(*quota), ParseInteger(*period));
}

void TakeLeast(std::optional<uint32_t>& least, std::optional<uint32_t> v) {
  if (v && (!least || *v < *least)) least = v;
}

// The group at `group` (a path from the hierarchy's root) and its parents up
// to `mount`. In a cgroup namespace the group's path may lie outside the
// mount ("/../.."): the mount's root, the container's own group, is read.
template <typename Read>
void WalkUp(const std::filesystem::path& mount, std::string_view group, Read read, std::optional<uint32_t>& least) {
  std::filesystem::path rel = std::filesystem::path(group).relative_path().lexically_normal();
  if (!rel.empty() && *rel.begin() == "..") rel.clear();
  for (;;) {
    TakeLeast(least, read(mount / rel));
    if (rel.empty()) break;
    const std::filesystem::path parent = rel.parent_path();
    if (parent == rel) break;
    rel = parent;
  }
}

}  // namespace

std::optional<uint32_t> CgroupCpuLimit(const std::filesystem::path& cgroupRoot, std::string_view membership) {
  std::optional<uint32_t> least;
  while (!membership.empty()) {
    const size_t eol = membership.find('\n');
    const std::string_view line = membership.substr(0, eol);
    membership = eol == std::string_view::npos ? std::string_view() : membership.substr(eol + 1);
    // "ID:CONTROLLERS:PATH"; the unified hierarchy's is "0::PATH".
    const size_t a = line.find(':');
    const size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
    if (b == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(a + 1, b - a - 1);
    const std::string_view group = line.substr(b + 1);
    if (controllers.empty()) {
      WalkUp(cgroupRoot, group, CpuMaxCpus, least);
      continue;
    }
    bool cpu = false;
    for (std::string_view rest = controllers; !rest.empty();) {
      const size_t comma = rest.find(',');
      if (rest.substr(0, comma) == "cpu") cpu = true;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    if (!cpu) continue;
    // Mounted under the controllers' joint name, with "cpu" often a link to it.
    WalkUp(cgroupRoot / std::string(controllers), group, CfsCpus, least);
    if (controllers != "cpu") WalkUp(cgroupRoot / "cpu", group, CfsCpus, least);
  }
  return least;
}

std::optional<uint32_t> AffinityCpuCount() {
  // The mask grows until it holds every CPU the kernel knows.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    std::vector<unsigned long> words((bytes + sizeof(unsigned long) - 1) / sizeof(unsigned long));
    auto* set = reinterpret_cast<cpu_set_t*>(words.data());
    if (sched_getaffinity(0, bytes, set) == 0) {
      const int n = CPU_COUNT_S(bytes, set);
      if (n > 0) return uint32_t(n);
      return std::nullopt;
    }
    if (errno != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

uint32_t UsableCpuCount() {
  std::optional<uint32_t> n = AffinityCpuCount();
  if (!n) n = std::max(1u, std::thread::hardware_concurrency());
  if (const std::optional<std::string> membership = ReadSmallFile("/proc/self/cgroup", 1 << 16)) {
    TakeLeast(n, CgroupCpuLimit("/sys/fs/cgroup", *membership));
  }
  return std::max<uint32_t>(1, *n);
}

}  // namespace sys
