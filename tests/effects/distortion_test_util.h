#pragma once
// The harness of the distortions' recording tests: a 1280 x 720 picture on
// the recording device, a scene of another size (1600 x 900) so that the
// two cannot be mistaken for each other, one frame of a render object with
// the parameters it set, and the records of the bases in fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/base/fx_constructor.h"
#include "effects/effects_classes.h"
#include "platform/gfx/recording_device.h"
#include "scene/render/view_state.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

class DistortionRecording : public ::testing::Test {
 protected:
  static constexpr float kPictureWidth = 1280, kPictureHeight = 720;
  static constexpr int32_t kSceneWidth = 1600, kSceneHeight = 900;

  DistortionRecording() : device(1280, 720), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    scope.context.SetupView(0, 0, 1280, 720, 1280, 720, 1280, 720, kPictureStretch, false);
    scope.manager.Settings().sceneWidth = kSceneWidth;
    scope.manager.Settings().sceneHeight = kSceneHeight;
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 1280, 720));
  }

  // The one draw of a frame of the object (an empty draw when there is
  // none, which fails the test).
  gfx::RecordedDraw DrawOnce(ZQ_ABObj& object) {
    device.ClearRecords();
    object.Draw(layer);
    EXPECT_EQ(device.Draws().size(), 1u);
    return device.Draws().empty() ? gfx::RecordedDraw{} : device.Draws().back();
  }

  // A new render object of fx, played to object time t in steps of at
  // most 0.2 s, then drawn once.
  template <class FX>
  gfx::RecordedDraw FrameAt(const FX& fx, float t) {
    auto object = fx.CreateRenderObject();
    PlayTo(*object, t);
    return DrawOnce(*object);
  }

  static void PlayTo(ZQ_ABObj& object, float t) {
    object.AdvanceTime(0.0f);
    for (float s = 0.2f; s < t; s += 0.2f) object.AdvanceTime(s);
    object.AdvanceTime(t);
  }

  template <class T>
  static T& CopyOf(const ZQ_ABObj& object) {
    return static_cast<T&>(static_cast<const ZQ_BrushObj&>(object).Copy());
  }

  // The first n floats of a parameter as drawn.
  static std::vector<float> Floats(const gfx::RecordedDraw& d, const std::string& name, size_t n) {
    auto it = d.effectFloats.find(name);
    if (it == d.effectFloats.end()) {
      ADD_FAILURE() << "no " << name;
      return std::vector<float>(n, 0.0f);
    }
    std::vector<float> v = it->second;
    v.resize(n, 0.0f);
    return v;
  }
  static float Float(const gfx::RecordedDraw& d, const std::string& name) { return Floats(d, name, 1)[0]; }

  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
};

// The centred base's record at (x, y, 0), then the effect base's.
inline Bytes& CentralRecord(Bytes& b, float x, float y, const std::u16string& module, int64_t id) {
  b.Header(u"ZQ_CentralBased", 1).F32(x).F32(y).F32(0);
  return EffectBaseRecord(b, 1, module, id);
}

// The line base's record (angle, centre (x, y, 0)), then directly the
// effect base's.
inline Bytes& LineRecord(Bytes& b, uint32_t angle, float x, float y, const std::u16string& module, int64_t id) {
  b.Header(u"ZQ_LineBased", 1).U32(angle).F32(x).F32(y).F32(0);
  return EffectBaseRecord(b, 1, module, id);
}

// The direction base's record, then the effect base's.
inline Bytes& DirectionRecord(Bytes& b, uint32_t speed, uint32_t angle, const std::u16string& module, int64_t id) {
  b.Header(u"ZQ_DirectionBased", 1).U32(speed).U32(angle);
  return EffectBaseRecord(b, 1, module, id);
}

// Writes the object and reads it back as a scene object of the same class.
template <class FX>
std::unique_ptr<FX> RoundTripped(const FX& fx) {
  RoundTrip rt;
  fx.Save(rt.writer);
  auto read = rt.Reader().ReadSceneObject();
  EXPECT_EQ(rt.Left(), 0u);
  auto* typed = dynamic_cast<FX*>(read.get());
  EXPECT_NE(typed, nullptr);
  if (!typed) return nullptr;
  read.release();
  return std::unique_ptr<FX>(typed);
}
