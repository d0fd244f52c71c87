#include "platform/random.h"

#include <cstdint>

namespace plat {

namespace {
thread_local uint32_t g_state = 1;
}

int Rand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

void SRand(unsigned int seed) { g_state = seed; }

}  // namespace plat
