/*
 * Works out which thread counts to try, picks one from the measured trials, and hands it to Mesa
 * through an environment variable. A value found there at the first check makes SetRenderThreads
 * do nothing.
 */
#include "platform/gfx/render_threads.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace gfx {

// 12 cores give 1, 2, 4, 6 and 8 cores give 1, 2, 4. The loop stops short of the half, so it is
// not listed twice.
std::vector<uint32_t> RenderThreadCandidates(uint32_t cores) {
  const uint32_t most = std::max(1u, cores / 2);
  std::vector<uint32_t> out;
  for (uint32_t n = 1; n < most; n *= 2) out.push_back(n);
  out.push_back(most);
  return out;
}

uint32_t ChooseRenderThreads(std::span<const ThreadTrial> trials, double intervalSeconds) {
  uint32_t keeping = 0, fastest = 0;
  double best = 0;
  for (const ThreadTrial& t : trials) {
    if (KeepsInterval(t, intervalSeconds) && (keeping == 0 || t.threads < keeping)) keeping = t.threads;
    if (fastest == 0 || t.frameSeconds < best) {
      fastest = t.threads;
      best = t.frameSeconds;
    }
  }
  if (keeping) return keeping;
  // If 1, 2 and 4 threads take 40, 30 and 28.5 ms and none keeps the interval, the bound is 31.35
  // ms and 2 is chosen.
  uint32_t chosen = fastest;
  for (const ThreadTrial& t : trials)
    if (t.frameSeconds <= best * (1.0 + kThreadTimeSlack) && t.threads < chosen) chosen = t.threads;
  return chosen;
}

bool IsSoftwareRenderer(std::string_view glRenderer) {
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast"})
    if (glRenderer.find(name) != std::string_view::npos) return true;
  return false;
}

namespace {

constexpr const char* kVariable = "LP_NUM_THREADS";

// Read before the program first sets it.
bool SetByUser() {
  static const bool set = std::getenv(kVariable) != nullptr;
  return set;
}

uint32_t g_requested = 0;

}  // namespace

bool RenderThreadsSetByUser() { return SetByUser(); }

void SetRenderThreads(uint32_t threads) {
  // Must run before setenv below: the first call fixes the answer, and afterwards the program's
  // own value would look like the user's.
  if (SetByUser()) return;
  g_requested = threads;
  // Mesa reads it when a display is initialised.
  if (threads) setenv(kVariable, std::to_string(threads).c_str(), 1);
  else unsetenv(kVariable);
}

uint32_t RequestedRenderThreads() { return g_requested; }

}  // namespace gfx
