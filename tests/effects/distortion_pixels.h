#pragma once
// The harness of the distortions' pixel tests (centred, line, cloud and
// Tarnwing effects): the effect placed at the picture's centre with its
// grid over the whole picture, the identity check in both techniques, and
// where a pixel of a gradient picture came from.
#include <gtest/gtest.h>

#include <vector>

#include "effects/base/fx_bases.h"
#include "tests/effects/effect_pixels.h"

// The render object's copy of the effect.
template <class FX>
FX& CopyIn(const std::vector<ZQ_SafePtr<ZQ_ABObj>>& objects) {
  return static_cast<FX&>(static_cast<ZQ_BrushObj&>(*objects.at(0)).Copy());
}

class DistortionPixels : public EffectPixels {
 protected:
  // Corner points over the whole picture: once the layer is prepared the
  // scene is the picture's size, so the effect's grid covers all of it.
  void CoverPicture(ZQ_FX_Constructor& fx) const {
    const float w = float(width), h = float(height);
    fx.Corners().Corner(0).Store({0, 0, 0});
    fx.Corners().Corner(1).Store({0, h, 0});
    fx.Corners().Corner(2).Store({w, 0, 0});
    fx.Corners().Corner(3).Store({w, h, 0});
  }
  // Centred on the picture as well.
  void CoverPicture(ZQ_CentralBased& fx) const {
    CoverPicture(static_cast<ZQ_FX_Constructor&>(fx));
    fx.Centre().SetValue({float(width) / 2, float(height) / 2, 0});
  }

  // The effect set up by `zero` (at zero strength) gives back, in both
  // techniques, what the slide shows without it.
  template <class FX, class Zero>
  void ExpectIdentity(Zero zero) {
    for (int background : {0, 1}) {
      SCOPED_TRACE(background ? "MainFX" : "Main");
      Open(64, 32);
      ZQ_2D_Light layer;
      Prepare(layer, Checker);
      FX fx;
      CoverPicture(fx);
      fx.BackgroundUse().SetValue(background);
      zero(fx);
      auto objects = One(fx);
      ASSERT_TRUE(CopyIn<FX>(objects).Effect());
      ExpectSame(Render(layer, objects, 0.15f), Reference(Checker, background != 0), 1);
    }
  }

  // Where a pixel of the Gradient picture came from, in pixels.
  static float SourceX(gfx::Color c) { return float(Channel(c, 16)); }
  static float SourceY(gfx::Color c) { return float(Channel(c, 8)) / 2.0f; }
};
