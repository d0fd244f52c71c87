/*
 * Steps, measures and checks texture set 0 of a generator for the frame animations, treating a
 * missing set as nothing to step and a size of 0 x 0.
 */
#include "objects/singles/animation_frames.h"

void StepFirstFrames(ZQ_TexParticleGenerator& generator, double time, bool backward) {
  std::vector<TextureSet>& sets = generator.TextureSets();
  if (sets.empty()) return;
  if (backward) {
    sets.front().StepBackward(time);
  } else {
    sets.front().Advance(time);
  }
}

FrameSize FirstFrameSize(const ZQ_TexParticleGenerator& generator, float factor) {
  const std::vector<TextureSet>& sets = generator.TextureSets();
  if (sets.empty()) return {};
  return {float(sets.front().width) * factor, float(sets.front().height) * factor};
}

bool ShowsFirstPicture(const ZQ_TexParticleGenerator& generator) {
  // This test has to come first, because front() on an empty vector is undefined.
  if (!generator.HasFrame(0)) return false;
  const TextureSet& set = generator.TextureSets().front();
  return set.width > 0 && set.height > 0;
}
