// The renderer-thread trials over rounds: each count's frame time is the
// median of its rounds, so one round slowed by load elsewhere does not
// change the choice; the first round's keeper ends the counts tried, and a
// trial without a device ends the rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "player/render_thread_probe.h"

namespace {

// Frame times per count, one a round in the order asked; the calls made.
struct ScriptedTimer {
  std::map<uint32_t, std::vector<double>> times;
  std::vector<uint32_t> calls;
  std::optional<double> operator()(uint32_t n) {
    std::vector<double>& v = times[n];
    const size_t round = size_t(std::count(calls.begin(), calls.end(), n));
    calls.push_back(n);
    if (round >= v.size()) return std::nullopt;
    return v[round];
  }
};

TEST(RunThreadTrials, TheMedianOfTheRoundsChooses) {
  static_assert(player::kProbeRounds == 3);
  const std::vector<uint32_t> candidates = {1, 2, 4, 7};
  struct Case {
    const char* what;
    std::map<uint32_t, std::vector<double>> times;
    double interval;
    uint32_t chosen;
    std::vector<uint32_t> calls;
  };
  const Case cases[] = {
      {"back to back, 7 slowed once: still within 10 % of it, 4",
       {{1, {0.40, 0.41, 0.40}}, {2, {0.22, 0.21, 0.22}}, {4, {0.12, 0.12, 0.13}}, {7, {0.05, 0.115, 0.114}}},
       0.0, 4, {1, 2, 4, 7, 1, 2, 4, 7, 1, 2, 4, 7}},
      {"4 slowed once in three: its median still wins over 7",
       {{1, {0.40, 0.40, 0.40}}, {2, {0.22, 0.22, 0.22}}, {4, {0.30, 0.12, 0.12}}, {7, {0.115, 0.115, 0.115}}},
       0.0, 4, {1, 2, 4, 7, 1, 2, 4, 7, 1, 2, 4, 7}},
      {"2 keeps 30 ms in the first round: 4 and 7 are not tried, 2's median keeps it",
       {{1, {0.050, 0.049, 0.051}}, {2, {0.028, 0.040, 0.027}}},
       0.030, 2, {1, 2, 1, 2, 1, 2}},
      {"2 kept the interval by chance: its median does not, 2 is still the fastest within 10 %",
       {{1, {0.060, 0.060, 0.060}}, {2, {0.029, 0.033, 0.034}}},
       0.030, 2, {1, 2, 1, 2, 1, 2}},
      {"1 keeps it at once: only 1",
       {{1, {0.010, 0.011, 0.010}}},
       0.030, 1, {1, 1, 1}},
      {"the device fails in round two: the first round's times",
       {{1, {0.40}}, {2, {0.20}}, {4, {0.10, 0.10}}, {7, {0.095}}},
       0.0, 4, {1, 2, 4, 7, 1}},
      {"no device at all: nothing chosen", {}, 0.030, 0, {1}},
  };
  for (const Case& c : cases) {
    ScriptedTimer timer{c.times, {}};
    const player::ThreadProbeResult r =
        player::RunThreadTrials(candidates, c.interval, [&timer](uint32_t n) { return timer(n); });
    EXPECT_EQ(r.chosen, c.chosen) << c.what;
    EXPECT_EQ(timer.calls, c.calls) << c.what;
  }
}

}  // namespace
