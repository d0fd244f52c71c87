#pragma once
// The scene's random generator: one per thread, with the sequence the
// authoring tool's scenes were made with (values 0..32767; an unseeded
// thread starts as seed 1).
#include <cstdint>

namespace plat {

constexpr int kRandMax = 0x7FFF;

int Rand();
void SRand(unsigned int seed);

// The same sequence in a generator of its own, for an object that replays a
// seeded run of draws (a bolt, a burst): drawing from it leaves the thread's
// generator, and so every other object's draws, as they were.
class SeededRand {
 public:
  constexpr explicit SeededRand(unsigned int seed = 1) : state_(seed) {}

  constexpr int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & kRandMax);
  }

 private:
  uint32_t state_;
};

}  // namespace plat
