#pragma once
// Helpers of the explosion tests: our explosion effect carried by the test
// document, the explosion of a render object, and frames played on it.
#include <gtest/gtest.h>

#include "objects/sprites/explosion.h"
#include "objects/sprites/fx_obj.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace explosion_test {

inline void CarryExplosionEffect(ZQ_DocResManager& manager) {
  sprite_test::CarryEffect(manager, ZQ_ExplosionConstructor::kEffectId, sprite_test::EffectSource("explosion.fx"));
}

inline ZQ_ExplosionConstructor& Ctrl(const ZQ_FXObj& obj) {
  return static_cast<ZQ_ExplosionConstructor&>(obj.Control());
}

// Frames of the object, `step` seconds apart from time 0.
struct Frames {
  explicit Frames(ZQ_FXObj& o, double step = 0.05) : obj(o), dt(step) { obj.Update(t); }
  void Next() { obj.Update(t += dt); }
  // Frames until the burst changes (at most 100).
  void ToNextBurst() {
    const double second = Ctrl(obj).BurstSecond();
    for (int i = 0; i < 100 && Ctrl(obj).BurstSecond() == second; ++i) Next();
    EXPECT_NE(Ctrl(obj).BurstSecond(), second) << "no burst in 100 frames";
  }
  ZQ_FXObj& obj;
  double dt;
  double t = 0.0;
};

}  // namespace explosion_test
