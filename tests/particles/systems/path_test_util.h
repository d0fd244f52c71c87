#pragma once
// Helpers of the path systems' tests: a system on a straight path from
// (100, 300) to (700, 300) whose particles wear a picture, without a
// warm-up, and the frames of a running system 0.1 s apart.
#include <gtest/gtest.h>

#include <cstdint>

#include "particles/core/particle_system.h"
#include "scene/paths/smart_point.h"
#include "tests/particles/systems/system_test_util.h"

inline constexpr math::Vec3 kPathStart{100.0f, 300.0f, 0.0f};
inline constexpr math::Vec3 kPathEnd{700.0f, 300.0f, 0.0f};

// The system on the path, its particles on picture, 8 wide; a time line
// that is not continuous, so it starts empty.
template <class System>
System OnStraightPath(const ZQ_ImageFileLink& picture) {
  System s;
  s.Path().AppendPoint(DX_SmartPnt(kPathStart), nullptr);
  s.Path().AppendPoint(DX_SmartPnt(kPathEnd), nullptr);
  s.Appearance().ImageSet().MutableValue().frames.push_back(picture);
  s.Appearance().Size().Store(8u);
  s.Timing().Kind().Store(2);
  return s;
}

// Frames of the render object 0.1 s apart, on from the last.
class FrameClock {
 public:
  void Run(TPX_ParticleSystemMech& mech, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      ++frame_;
      mech.Update(0.1 * frame_);
    }
  }
  int Frame() const { return frame_; }

 private:
  int frame_ = 0;
};
