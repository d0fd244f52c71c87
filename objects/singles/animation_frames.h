#pragma once
// What the frame animations on textured quads share: texture set 0 stepped
// by the animation's own clock, and its picture's size.
#include "objects/generators/tex_particle_generator.h"

// Set 0's cursor moved by at most one frame to the clock's total `time`,
// backwards from frame 0 to the last; nothing without the set.
void StepFirstFrames(ZQ_TexParticleGenerator& generator, double time, bool backward);

// Set 0's pixel size times the factor; 0 x 0 without the set.
struct FrameSize {
  float width = 0.0f;
  float height = 0.0f;
};
FrameSize FirstFrameSize(const ZQ_TexParticleGenerator& generator, float factor);

// Set 0 has a texture at its cursor and a picture of a size: a quad of it
// can be drawn.
bool ShowsFirstPicture(const ZQ_TexParticleGenerator& generator);
