#pragma once
// A routine that gives the frame up at a chosen point of a step: it asks
// its stop the first time it steps a particle at least `age` old, and
// leaves the particle alone.
#include "particles/core/particle.h"
#include "scene/render/frame_stop.h"

class StopRoutine : public InnerParticleRoutine {
 public:
  explicit StopRoutine(FrameStop* stop, float age = 0.0f) : stop_(stop), age_(age) {}
  bool Apply(float, Particle& p) override {
    if (!asked_ && p.Age() >= age_) {
      asked_ = true;
      stop_->RequestStop();
    }
    return true;
  }

 private:
  FrameStop* stop_;
  float age_;
  bool asked_ = false;
};
