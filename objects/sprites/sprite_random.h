#pragma once
// Draws of the scene's random generator as the sprite classes make them:
// rand() / 32767, and a value between two limits from one such draw.
#include "platform/random.h"

namespace sprite_random {

inline float Unit() { return float(plat::Rand()) / float(plat::kRandMax); }

// Unit() x (high - low) + low: one draw, in that order of operations.
inline float Between(float low, float high) { return Unit() * (high - low) + low; }

// True on an odd draw.
inline bool Odd() { return (plat::Rand() & 1) != 0; }

}  // namespace sprite_random
