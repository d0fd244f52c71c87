#pragma once
// The scene's random generator: one per thread, with the sequence the
// authoring tool's scenes were made with (values 0..32767; an unseeded
// thread starts as seed 1).
#include <cstdint>

namespace plat {

constexpr int kRandMax = 0x7FFF;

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
  // Moves past `count` draws at once (a few dozen steps, however many).
  constexpr void Discard(uint64_t count) {
    uint32_t mul = 1, add = 0;                     // the steps taken so far
    uint32_t stepMul = 214013u, stepAdd = 2531011u;  // 2^k steps
    for (; count != 0; count >>= 1) {
      if (count & 1) mul *= stepMul, add = add * stepMul + stepAdd;
      stepAdd = stepAdd * stepMul + stepAdd;
      stepMul *= stepMul;
    }
    state_ = state_ * mul + add;
  }

 private:
  uint32_t state_;
};

// The thread's generator, in the header: sprite objects draw from it for
// every sprite in every frame, and a call each would cost them more than
// the draw.
namespace detail {
inline thread_local SeededRand thread_rand;
}
inline int Rand() { return detail::thread_rand.Next(); }
inline void SRand(unsigned int seed) { detail::thread_rand = SeededRand(seed); }

// Sets aside the thread generator's next `count` draws for a caller that
// makes them later: the generator returned yields exactly those, and the
// thread's goes on after them, as if they had been drawn now.
SeededRand ReserveRand(uint64_t count);

}  // namespace plat
