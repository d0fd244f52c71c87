#pragma once
// The harness of the effect tests on the recording device: a 1280 x 720
// picture on a layer, the shipped effects carried by the document, the
// effect and scene classes registered; one draw of a render object with
// what it recorded, its effect object, its clock played forward.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/effects_classes.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/effects/effects_test_util.h"

inline void ExpectFloats(const std::vector<float>& got, const std::vector<float>& want, float tolerance) {
  ASSERT_GE(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "value " << i;
}

class EffectRecording : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 1280, kHeight = 720;

  EffectRecording() : device(kWidth, kHeight), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), kWidth, kHeight));
  }

  // Draws the render object once; what it drew.
  const std::vector<gfx::RecordedDraw>& DrawOnce(ZQ_ABObj& object) {
    device.ClearRecords();
    object.Draw(layer);
    return device.Draws();
  }

  // The one draw the object makes (an empty record when it makes another number).
  gfx::RecordedDraw DrawSingle(ZQ_ABObj& object) {
    const auto& draws = DrawOnce(object);
    EXPECT_EQ(draws.size(), 1u);
    return draws.size() == 1 ? draws[0] : gfx::RecordedDraw{};
  }

  template <class T>
  static T& CopyOf(const ZQ_ABObj& object) {
    return static_cast<T&>(static_cast<const ZQ_BrushObj&>(object).Copy());
  }

  // Plays the render object's clock from 0 to t in steps of at most 0.2 s.
  static void PlayTo(ZQ_ABObj& object, float t) {
    object.AdvanceTime(0.0f);
    for (float s = 0.2f; s < t; s += 0.2f) object.AdvanceTime(s);
    object.AdvanceTime(t);
  }

  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
};
