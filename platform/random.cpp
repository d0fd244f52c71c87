/*
 * Hands out upcoming draws by copying the thread's generator, then skipping it ahead.
 */
#include "platform/random.h"

namespace plat {

SeededRand ReserveRand(uint64_t count) {
  const SeededRand reserved = detail::thread_rand;
  detail::thread_rand.Discard(count);
  return reserved;
}

}  // namespace plat
