#pragma once
// AnimatedTexture: a geometry layer with the frame textures it is drawn
// with and the cursor that steps through them on an animation clock.
#include <algorithm>
#include <cstdint>

#include "scene/resman/texture_set.h"

template <class Geometry>
class AnimatedTexture : public Geometry {
 public:
  // A copy of the frames (textures shared).
  void TakeFrames(const ParticleTextureFrames& frames) { frames_ = frames; }
  // The set's textures and durations, scales 1.
  void TakeFrames(const TextureSet& set) { frames_ = ParticleTextureFrames(set); }

  // Once the current frame's duration has passed on the clock (reached
  // counts), the next frame, wrapping by the smaller of the texture and
  // duration counts. True when the frame changed.
  bool StepFrame(double clock) {
    const size_t n = std::min(frames_.textures.size(), frames_.durations.size());
    if (n == 0) return false;
    if (frame_index_ >= n) frame_index_ = 0;
    if (!(clock - switch_time_ >= double(frames_.durations[frame_index_]))) return false;
    switch_time_ = clock;
    frame_index_ = uint32_t((frame_index_ + 1) % n);
    return true;
  }
  // The texture of the current frame, or null.
  TextureRef FrameTexture() const {
    return frame_index_ < frames_.textures.size() ? frames_.textures[frame_index_] : nullptr;
  }

  const ParticleTextureFrames& TextureFrames() const { return frames_; }
  uint32_t FrameIndex() const { return frame_index_; }
  double SwitchTime() const { return switch_time_; }

 protected:
  ParticleTextureFrames frames_;
  uint32_t frame_index_ = 0;
  double switch_time_ = 0.0;  // animation clock at the last switch
};
