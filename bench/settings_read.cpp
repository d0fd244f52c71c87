// Reading a settings file made of one long value continued over many lines,
// up to the 1 MiB cap: through the settings reader, and as raw reading of the
// same file split into lines (the least any reader does). Prints both, the
// reader's ratio over raw reading, and its time per MiB at each size, which
// stays flat when the reader is linear.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/sys/settings_file.h"

namespace {

namespace fs = std::filesystem;

// A file of about `bytes` bytes: a hex list continued over 50-byte lines,
// then the value the benchmark reads.
// The files' folder, removed at exit.
struct Folder {
  fs::path path;
  Folder() {
    char tmpl[] = "/tmp/dpbenchXXXXXX";
    if (const char* made = mkdtemp(tmpl)) path = made;
  }
  ~Folder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

fs::path MakeFile(size_t bytes) {
  static const Folder folder;
  const fs::path path = folder.path / ("settings_" + std::to_string(bytes) + ".reg");
  if (fs::exists(path)) return path;
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\"Blob\"=hex:00,\\\n";
  const std::string tail = "  ff\n\"SleepTime\"=dword:00000002\n";
  const std::string line = "  01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\n";
  while (text.size() + line.size() + tail.size() <= bytes) text += line;
  text += tail;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void BM_SettingsReader(benchmark::State& state) {
  const fs::path path = MakeFile(size_t(state.range(0)));
  for (auto _ : state) {
    sys::SettingsFile settings(path);
    if (settings.ReadDword(sys::kSettingsKey, sys::setting::SleepTime, 0) != 2) {
      state.SkipWithError("the value after the long list was not read");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}

void BM_RawRead(benchmark::State& state) {
  const fs::path path = MakeFile(size_t(state.range(0)));
  std::string text;
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    text.resize(size_t(fs::file_size(path)));
    const ssize_t got = ::read(fd, text.data(), text.size());
    ::close(fd);
    size_t lines = 0;
    for (size_t at = 0; got > 0 && (at = text.find('\n', at)) != std::string::npos; ++at) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}

constexpr int64_t kCap = int64_t(sys::SettingsFile::kMaxFileBytes);
BENCHMARK(BM_SettingsReader)->Arg(kCap / 16)->Arg(kCap / 4)->Arg(kCap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Arg(kCap / 16)->Arg(kCap / 4)->Arg(kCap)->Unit(benchmark::kMillisecond);

class CompareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();  // "BM_RawRead/1048576"
      const size_t slash = name.find('/');
      times[std::stoll(name.substr(slash + 1))][name.substr(0, slash)] = r.GetAdjustedRealTime();
    }
  }
  std::map<int64_t, std::map<std::string, double>> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-10s %12s %12s %8s %16s\n", "bytes", "reader ms", "raw ms", "ratio", "reader ms/MiB");
  for (auto& [bytes, t] : reporter.times) {
    if (!t.count("BM_SettingsReader") || !t.count("BM_RawRead")) continue;
    const double reader = t["BM_SettingsReader"], raw = t["BM_RawRead"];
    std::printf("%-10lld %12.3f %12.3f %8.1f %16.3f\n", static_cast<long long>(bytes), reader, raw, reader / raw,
                reader / (double(bytes) / double(1 << 20)));
  }
  benchmark::Shutdown();
  return 0;
}
