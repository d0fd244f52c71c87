#pragma once
// The software renderer's threads. Mesa's llvmpipe draws every frame on the
// CPU with as many threads as the machine has cores, and each thread costs
// CPU of its own: a wallpaper wants the fewest that still keep its frame
// interval. The player measures a few counts on the scene's first frames
// and picks one here; a count the user gave (LP_NUM_THREADS) is left alone,
// and so is a hardware driver.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace gfx {

// One count tried and the frame time it gave (seconds, by the wall clock).
struct ThreadTrial {
  uint32_t threads = 0;
  double frameSeconds = 0;
};

// How close to the fastest a count must come when none keeps the interval.
inline constexpr double kThreadTimeSlack = 0.10;

// The counts worth trying on a machine of `cores`, smallest first: 1, 2, 4,
// ... and never more than half the cores (so the desktop stays responsive),
// the half itself last. Only 1 on one or two cores.
std::vector<uint32_t> RenderThreadCandidates(uint32_t cores);
// The smallest count whose frame time keeps `intervalSeconds`; where none
// does, the smallest whose frame time is within kThreadTimeSlack of the
// fastest. 0 without trials. An interval of 0 (frames back to back) asks
// for the second rule.
uint32_t ChooseRenderThreads(std::span<const ThreadTrial> trials, double intervalSeconds);
// Whether trying further counts is useless: with the counts tried smallest
// first, the first that keeps the interval is the answer.
inline bool KeepsInterval(const ThreadTrial& trial, double intervalSeconds) {
  return intervalSeconds > 0 && trial.frameSeconds <= intervalSeconds;
}

// The software renderers' names in GL_RENDERER.
bool IsSoftwareRenderer(std::string_view glRenderer);

// True when LP_NUM_THREADS was set when the program started (whatever its
// value): the user's count holds.
bool RenderThreadsSetByUser();
// The count the next display is made with; 0 leaves the driver's default.
// Ignored when the user set one. The displays that exist keep theirs until
// no context lives on them.
void SetRenderThreads(uint32_t threads);
uint32_t RequestedRenderThreads();
// Ends the displays no context lives on (their renderer threads go with
// them); the next device makes its display again. Nothing while any
// context lives.
void ReleaseUnusedDisplays();

}  // namespace gfx
