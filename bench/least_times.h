// The benchmarks' aggregates: the least of a few repetitions is the run least
// disturbed by whatever else the machine does, and the ratios compare those.
// The reporter keeps each aggregate's times by benchmark kind for the table
// a benchmark prints at its end.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/budget_check.h"

namespace bench {

// CPU time of the calling thread, in milliseconds: the machine may be busy
// with other work.
inline double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double Least(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// Five repetitions in milliseconds, reported only as their aggregates; with
// ->Apply(bench::LeastOfFive).
inline void LeastOfFive(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("least", Least)->ReportAggregatesOnly(true);
}

// The same for frames, timed by the wall clock (the rasteriser has threads).
inline void LeastOfFiveFrames(benchmark::internal::Benchmark* b) { LeastOfFive(b->UseRealTime()); }

// Prints as the console does and keeps the wall and CPU times of one
// aggregate ("least", "median"), by Key of the run's name.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  explicit TimesReporter(std::string aggregate = "least") : aggregate_(std::move(aggregate)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      NoteRun(r, Key(r.benchmark_name()));
      if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != aggregate_) continue;
      const std::string key = Key(r.benchmark_name());
      real[key] = r.GetAdjustedRealTime();
      cpu[key] = r.GetAdjustedCPUTime();
    }
  }

  // "BM_Plain/repeats:5/real_time_least": the kind, "BM_Plain".
  virtual std::string Key(const std::string& name) const { return name.substr(0, name.find('/')); }

  std::map<std::string, double> real, cpu;

 private:
  std::string aggregate_;
};

}  // namespace bench
