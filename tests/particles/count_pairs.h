#pragma once
// A pair action that only counts the pairs it is handed and goes on.
#include <cstdint>

#include "particles/core/particle.h"

class CountPairs : public RoutineAction {
 public:
  bool Execute(Particle&, ZQ_SafePtr<Particle>&) override {
    ++calls;
    return true;
  }
  int64_t calls = 0;
};
