#pragma once
// What the recorded draws of a sprite object must be: one indexed draw of
// all its quads.
#include <gtest/gtest.h>

#include <cstdint>

#include "objects/sprites/sprite_array_obj.h"
#include "platform/gfx/recording_device.h"

namespace sprite_test {

// The object's quads were drawn once, in one indexed draw of all of them,
// among the draws the device recorded.
inline ::testing::AssertionResult OneIndexedDrawOfAllQuads(const gfx::RecordingDevice& device,
                                                           const ZQ_SpriteArrayObj& sprites) {
  int draws = 0;
  for (const gfx::RecordedDraw& d : device.Draws()) {
    if (d.state.stream != sprites.vertices.buffer) continue;
    if (!d.indexed) return ::testing::AssertionFailure() << "a draw that is not indexed";
    if (d.primitiveCount != 2u * uint32_t(sprites.GetSpriteCount()))
      return ::testing::AssertionFailure() << "a draw of " << d.primitiveCount << " triangles";
    ++draws;
  }
  if (draws != 1) return ::testing::AssertionFailure() << draws << " draws";
  return ::testing::AssertionSuccess();
}

}  // namespace sprite_test
