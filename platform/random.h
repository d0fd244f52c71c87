#pragma once
// The scene's random generator: one per thread, with the sequence the
// authoring tool's scenes were made with (values 0..32767; an unseeded
// thread starts as seed 1).

namespace plat {

constexpr int kRandMax = 0x7FFF;

int Rand();
void SRand(unsigned int seed);

}  // namespace plat
