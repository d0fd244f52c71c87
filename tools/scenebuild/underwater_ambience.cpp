#include "tools/scenebuild/underwater_ambience.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"

namespace scenebuild {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr unsigned kSeed = 1907;
constexpr double kFadeSeconds = 0.5;
// Loudest sample, as a part of full scale: soft, far from clipping.
constexpr double kPeak = 0.22;

double Noise() { return double(plat::Rand()) / double(plat::kRandMax) * 2.0 - 1.0; }

// Two one-pole low-passes in a row: about 12 dB per octave above `hz`.
struct LowPass {
  double a;
  double y1 = 0, y2 = 0;
  explicit LowPass(double hz) : a(1.0 - std::exp(-2.0 * kPi * hz / kAmbienceRate)) {}
  double operator()(double x) {
    y1 += a * (x - y1);
    y2 += a * (y1 - y2);
    return y2;
  }
};

}  // namespace

std::vector<int16_t> MakeUnderwaterAmbience() {
  plat::SRand(kSeed);
  // Per channel: a murmur around a few hundred hertz over a deep rumble.
  LowPass murmur[2] = {LowPass(420), LowPass(420)};
  LowPass rumble[2] = {LowPass(70), LowPass(70)};
  // The filters settle before the first kept sample.
  for (uint32_t i = 0; i < kAmbienceRate / 2; ++i)
    for (int c = 0; c < 2; ++c) murmur[c](Noise()), rumble[c](Noise());

  std::vector<double> mix(size_t(kAmbienceFrames) * 2);
  double peak = 0;
  for (uint32_t i = 0; i < kAmbienceFrames; ++i) {
    const double loop = double(i) / kAmbienceFrames;  // 0..1 over the whole sound
    // One slow swell over the length (whole periods, so the repeat matches),
    // and a gentle drift between the channels.
    const double swell = 0.62 + 0.38 * std::sin(2 * kPi * loop - kPi / 2);
    const double drift = 0.12 * std::sin(2 * kPi * 2 * loop);
    for (int c = 0; c < 2; ++c) {
      const double side = c == 0 ? 1 + drift : 1 - drift;
      const double v = (murmur[c](Noise()) * 2.2 + rumble[c](Noise()) * 5.0) * swell * side;
      mix[2 * size_t(i) + c] = v;
      peak = std::max(peak, std::abs(v));
    }
  }
  const uint32_t fade = uint32_t(kFadeSeconds * kAmbienceRate);
  std::vector<int16_t> out(mix.size());
  const double scale = peak > 0 ? kPeak * 32767.0 / peak : 0;
  for (uint32_t i = 0; i < kAmbienceFrames; ++i) {
    const uint32_t edge = std::min(i, kAmbienceFrames - 1 - i);
    const double f = edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(kPi * double(edge) / fade);
    for (int c = 0; c < 2; ++c)
      out[2 * size_t(i) + c] = int16_t(std::lround(std::clamp(mix[2 * size_t(i) + c] * scale * f, -32767.0, 32767.0)));
  }
  return out;
}

}  // namespace scenebuild
