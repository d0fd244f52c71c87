// The renderer-thread trials over rounds: each count's frame time is the
// median of its trials, so one trial slowed by load elsewhere does not
// change the choice; the first round's keeper ends the counts tried unless
// its median misses the interval, when the next count is tried as often;
// a trial without a device ends the rounds; a trial given up (a pause, a
// close) times nothing, and the trials go on from it when run again, to
// the choice an uninterrupted run makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "player/render_thread_probe.h"

namespace {

using player::ThreadTrials;
using player::TrialOutcome;

// Frame times per count, one a trial in the order asked (none left: no
// device); the calls made. The fill is 10 x the count million pixels a
// second plus the trial's index, so a median can be told apart.
struct ScriptedTimer {
  std::map<uint32_t, std::vector<double>> times;
  std::vector<uint32_t> calls;
  // Calls (by index in `calls`) that are given up instead.
  std::set<size_t> givenUp;
  TrialOutcome operator()(uint32_t n) {
    const size_t call = calls.size();
    calls.push_back(n);
    if (givenUp.contains(call)) return {TrialOutcome::Kind::GivenUp, 0, 0};
    std::vector<double>& v = times[n];
    const size_t round = size_t(std::count_if(calls.begin(), calls.end() - 1, [&](uint32_t c) { return c == n; })) -
                         GivenUpBefore(call, n);
    if (round >= v.size()) return {TrialOutcome::Kind::NoDevice, 0, 0};
    return {TrialOutcome::Kind::Timed, v[round], 1e7 * n + double(round)};
  }
  size_t GivenUpBefore(size_t call, uint32_t n) const {
    size_t k = 0;
    for (size_t c : givenUp) k += c < call && calls[c] == n;
    return k;
  }
};

struct Case {
  const char* what;
  std::map<uint32_t, std::vector<double>> times;
  double interval;
  uint32_t chosen;
  std::vector<uint32_t> calls;
};

const std::vector<uint32_t> kCandidates = {1, 2, 4, 7};

std::vector<Case> Cases() {
  static_assert(player::kProbeRounds == 3);
  return {
      {"back to back, 7 slowed once: still within 10 % of it, 4",
       {{1, {0.40, 0.41, 0.40}}, {2, {0.22, 0.21, 0.22}}, {4, {0.12, 0.12, 0.13}}, {7, {0.05, 0.115, 0.114}}},
       0.0, 4, {1, 2, 4, 7, 1, 2, 4, 7, 1, 2, 4, 7}},
      {"4 slowed once in three: its median still wins over 7",
       {{1, {0.40, 0.40, 0.40}}, {2, {0.22, 0.22, 0.22}}, {4, {0.30, 0.12, 0.12}}, {7, {0.115, 0.115, 0.115}}},
       0.0, 4, {1, 2, 4, 7, 1, 2, 4, 7, 1, 2, 4, 7}},
      {"2 keeps 30 ms in the first round: 4 and 7 are not tried, 2's median keeps it",
       {{1, {0.050, 0.049, 0.051}}, {2, {0.028, 0.040, 0.027}}},
       0.030, 2, {1, 2, 1, 2, 1, 2}},
      {"2 kept the interval by chance: its median does not, so 4 is tried three times and its median keeps it",
       {{1, {0.060, 0.060, 0.060}}, {2, {0.029, 0.033, 0.034}}, {4, {0.020, 0.035, 0.021}}},
       0.030, 4, {1, 2, 1, 2, 1, 2, 4, 4, 4}},
      {"neither 2's nor 4's median keeps it: every count is tried, and the fewest within 10 % of the fastest",
       {{1, {0.060, 0.060, 0.060}}, {2, {0.029, 0.033, 0.034}}, {4, {0.031, 0.032, 0.033}}, {7, {0.031, 0.031, 0.031}}},
       0.030, 2, {1, 2, 1, 2, 1, 2, 4, 4, 4, 7, 7, 7}},
      {"a smaller count's median keeps it though its first frame did not: the smaller one",
       {{1, {0.031, 0.029, 0.029}}, {2, {0.020, 0.020, 0.020}}},
       0.030, 1, {1, 2, 1, 2, 1, 2}},
      {"1 keeps it at once: only 1",
       {{1, {0.010, 0.011, 0.010}}},
       0.030, 1, {1, 1, 1}},
      {"the device fails in round two: the first round's times",
       {{1, {0.40}}, {2, {0.20}}, {4, {0.10, 0.10}}, {7, {0.095}}},
       0.0, 4, {1, 2, 4, 7, 1}},
      {"no device at all: nothing chosen", {}, 0.030, 0, {1}},
  };
}

TEST(RunThreadTrials, TheMediansOfTheRoundsChoose) {
  for (const Case& c : Cases()) {
    ScriptedTimer timer{c.times, {}, {}};
    const player::ThreadProbeResult r =
        player::RunThreadTrials(kCandidates, c.interval, [&timer](uint32_t n) { return timer(n); });
    EXPECT_EQ(r.chosen, c.chosen) << c.what;
    EXPECT_EQ(timer.calls, c.calls) << c.what;
    // The fill of the chosen count is its trials' median (1 x 10^7 per
    // thread, plus the middle trial's index).
    if (c.chosen && c.times.at(c.chosen).size() == 3) {
      EXPECT_EQ(r.fillRate, 1e7 * c.chosen + 1.0) << c.what;
    }
  }
}

// Every trial of every case given up in turn (a pause during it), the
// trials run again: the same calls with that one played twice, the same
// choice, and nothing chosen meanwhile.
TEST(ThreadTrials, AGivenUpTrialChoosesNothingAndIsPlayedAgainWhenTheTrialsGoOn) {
  for (const Case& c : Cases()) {
    for (size_t k = 0; k < c.calls.size(); ++k) {
      SCOPED_TRACE(std::string(c.what) + ", trial " + std::to_string(k) + " given up");
      ScriptedTimer timer{c.times, {}, {k}};
      ThreadTrials trials(kCandidates, c.interval);
      auto run = [&] { return trials.Run([&timer](uint32_t n) { return timer(n); }); };
      ASSERT_EQ(run(), ThreadTrials::State::Running);
      EXPECT_EQ(trials.Result().chosen, 0u) << "nothing is chosen from trials given up";
      EXPECT_EQ(timer.calls.size(), k + 1) << "the trials stop at the one given up";
      ASSERT_EQ(run(), ThreadTrials::State::Done);
      std::vector<uint32_t> expected = c.calls;
      expected.insert(expected.begin() + std::ptrdiff_t(k), c.calls[k]);
      EXPECT_EQ(timer.calls, expected);
      EXPECT_EQ(trials.Result().chosen, c.chosen);
      EXPECT_EQ(trials.Result().givenUp, 1u);
      // Done: running again plays nothing.
      EXPECT_EQ(run(), ThreadTrials::State::Done);
      EXPECT_EQ(timer.calls, expected);
    }
  }
}

TEST(ThreadTrials, GivenUpAgainAndAgainItStillNeverChoosesOnOneFrame) {
  // 2 keeps the interval on its first frame, 4 by its median: given up at
  // every second trial, the trials go on to the same choice.
  const Case c = Cases()[3];
  ScriptedTimer timer{c.times, {}, {}};
  for (size_t i = 1; i < 2 * c.calls.size(); i += 2) timer.givenUp.insert(i);
  ThreadTrials trials(kCandidates, c.interval);
  size_t runs = 0;
  while (trials.Run([&timer](uint32_t n) { return timer(n); }) != ThreadTrials::State::Done) {
    ++runs;
    ASSERT_LT(runs, 100u);
    EXPECT_EQ(trials.Result().chosen, 0u);
  }
  EXPECT_EQ(trials.Result().chosen, 4u);
  EXPECT_EQ(trials.Result().givenUp, runs);
  const std::string line = player::DescribeProbe(trials.Result());
  EXPECT_NE(line.find("4 renderer threads"), std::string::npos) << line;
  EXPECT_NE(line.find(std::to_string(runs) + " trials given up for a pause or a close and played again"),
            std::string::npos)
      << line;
}

}  // namespace
