#pragma once
// The harness of the effect pixel tests: a headless GL device with the
// shipped effects carried by the document, a layer showing a picture over
// the whole output, one drawing pass as a slide makes it, and comparisons
// of the outputs. The device keeps the old one's pixel centres, so every
// draw of a picture samples half a texel off: each result is compared with
// the same pass drawn without the effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/effect.h"
#include "platform/gfx/gl_device.h"
#include "tests/effects/effects_test_util.h"

inline int Channel(gfx::Color c, int shift) { return int((c >> shift) & 0xFF); }

// Sharp edges everywhere: any shift of the picture shows.
inline gfx::Color Checker(uint32_t x, uint32_t y) {
  return 0xFF000000u | ((x * 4) & 0xFF) << 16 | ((y * 8) & 0xFF) << 8 | (((x ^ y) & 1) ? 0xFFu : 0u);
}

// Red counts columns, green rows (two per step): the colour says where a
// pixel came from.
inline gfx::Color Gradient(uint32_t x, uint32_t y) { return 0xFF000000u | (x & 0xFF) << 16 | ((2 * y) & 0xFF) << 8; }

inline constexpr char kInvert[] = R"(
texture Background { MinFilter = Point; MagFilter = Point; }
float4 Scale;
texture Mask;
technique Main { pass { fragment { void main() { vec4 c = texture(Background, v_TexCoord0); dp_Color = vec4(1.0 - c.rgb, 1.0); } } } }
technique MainFX { pass { fragment { void main() { vec4 c = texture(Background, v_TexCoord0); dp_Color = vec4(1.0 - c.rgb, 1.0); } } } }
)";

class EffectPixels : public ::testing::Test {
 protected:
  void Open(uint32_t w, uint32_t h) {
    scope.reset();
    device.reset();
    std::string error;
    device = gfx::GlDevice::CreateHeadless(w, h, &error);
    ASSERT_TRUE(device) << "no headless GL context: " << error;
    scope = std::make_unique<EffectScope>(device.get());
    CarryShippedEffects(scope->manager);
    CarryEffect(scope->manager, 501, kInvert);
    SetCaptureSizeRequest({w, h, 1});
    width = w;
    height = h;
  }
  void TearDown() override {
    scope.reset();
    device.reset();
  }

  // A layer showing the picture over the whole w x h output.
  template <class Layer, class F>
  void Prepare(Layer& layer, F colour) {
    layer.OnResetDevice();
    layer.CreateResources();
    layer.SetImage(Picture(PatternTexture(*device, width, height, colour), width, height));
    layer.SetViewRect(Rect(float(width), float(height)));
  }

  // One drawing pass as a slide makes it; returns the output. A capture
  // nobody asked for is copied to the output by the layer.
  gfx::Pixels Render(ZQ_2D_Light& layer, std::vector<ZQ_SafePtr<ZQ_ABObj>>& objects, float time,
                     bool capture = false) {
    int32_t users = layer.NeedsSceneCapture() || capture ? 1 : 0;
    for (auto& o : objects) users += std::max(0, o->NeedsBackground());
    layer.Update(0.0f);
    layer.Update(time);
    for (auto& o : objects) {
      o->AdvanceTime(0.0f);
      o->AdvanceTime(time);
    }
    if (users > 0) layer.BeginSceneCapture();
    layer.RenderBackground(false);
    layer.RenderObjects(objects, users);
    layer.RenderForeground(false);
    return device->ReadPixels(*device->GetBackBuffer());
  }

  // What the slide shows without any effect: the picture, or the captured
  // picture copied to the output.
  template <class F>
  gfx::Pixels Reference(F colour, bool capture) {
    ZQ_2D_Light plain;
    Prepare(plain, colour);
    std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
    return Render(plain, none, 0.0f, capture);
  }

  void ExpectSame(const gfx::Pixels& px, const gfx::Pixels& want, int tolerance) {
    ASSERT_EQ(px.width, want.width);
    ASSERT_EQ(px.height, want.height);
    int worst = 0;
    for (uint32_t y = 0; y < px.height; ++y) {
      for (uint32_t x = 0; x < px.width; ++x) {
        for (int s : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(px.At(x, y), s) - Channel(want.At(x, y), s)));
      }
    }
    EXPECT_LE(worst, tolerance) << "largest channel difference";
  }

  // The largest distance, in pixels across and down, between where the
  // gradient colours of the two outputs say a pixel came from.
  void ExpectBoundedMovement(const gfx::Pixels& px, const gfx::Pixels& still, float amplitude) {
    ASSERT_EQ(px.width, width);
    float dx = 0, dy = 0;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const gfx::Color c = px.At(x, y), s = still.At(x, y);
        dx = std::max(dx, std::fabs(float(Channel(c, 16)) - float(Channel(s, 16))));
        dy = std::max(dy, std::fabs(float(Channel(c, 8)) - float(Channel(s, 8))) / 2.0f);
      }
    }
    // One step of rounding on top of what the amplitude allows.
    EXPECT_LE(dx, amplitude * float(width) + 1.0f);
    EXPECT_LE(dy, amplitude * float(height) + 1.0f);
    EXPECT_GE(std::max(dx, dy), 1.0f) << "the picture moved";
  }

  std::unique_ptr<gfx::GlDevice> device;
  std::unique_ptr<EffectScope> scope;
  uint32_t width = 0, height = 0;
};

template <class FX>
std::vector<ZQ_SafePtr<ZQ_ABObj>> One(const FX& fx) {
  std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
  objects.emplace_back(fx.CreateRenderObject());
  return objects;
}
