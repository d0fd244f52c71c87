#include "platform/random.h"

namespace plat {

namespace {
thread_local SeededRand g_rand;
}

int Rand() { return g_rand.Next(); }

void SRand(unsigned int seed) { g_rand = SeededRand(seed); }

SeededRand ReserveRand(uint64_t count) {
  const SeededRand reserved = g_rand;
  g_rand.Discard(count);
  return reserved;
}

}  // namespace plat
