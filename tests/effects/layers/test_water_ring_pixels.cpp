// The water-ring layer in pixels on the headless GL device: a flat surface
// over a grey picture shows the light's highlight, strongest towards the
// bottom left; in capture mode a scene object is refracted with the
// picture, in picture mode it stays as it was drawn.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/layers/water_ring.h"
#include "platform/random.h"
#include "tests/effects/effect_pixels.h"

namespace {

// A red square drawn unlit through the layer, over the picture.
class SquareObj : public ZQ_ABObj {
 public:
  SquareObj(gfx::Device& device, float l, float t, float r, float b) : ZQ_ABObj(std::make_unique<Ctrl>()) {
    quad_.CreateQuadBuffers(device, 1);
    if (DX_V::PCT* v = quad_.vertices.Lock()) {
      const uint32_t red = 0xFFFF0000u;
      v[0] = {l, b, 0.0f, red, 0.0f, 1.0f};
      v[1] = {l, t, 0.0f, red, 0.0f, 0.0f};
      v[2] = {r, b, 0.0f, red, 1.0f, 1.0f};
      v[3] = {r, t, 0.0f, red, 1.0f, 0.0f};
      quad_.vertices.Unlock();
    }
    white_ = PatternTexture(device, 2, 2, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
  }
  void Draw(ZQ_ABRender& layer) override {
    CurrentDevice()->SetTexture(0, white_);
    layer.DrawQuadRange(quad_, nullptr, 0, 1);
  }
  int32_t NeedsBackground() const override { return 0; }
  void Update(double) override {}
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override {}

 private:
  struct Ctrl : ZQ_ABObj_Constructor {
    std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override { return nullptr; }
  };
  ZQ_IndexedMesh<DX_V::PCT> quad_;
  TextureRef white_;
};

class WaterRingPixels : public EffectPixels {
 protected:
  // The layer over the picture at its own size, its surface flat again.
  template <class F>
  void PrepareWater(ZQ_WaterRingLight& layer, F colour) {
    layer.DropRate().SetValue(0);
    Prepare(layer, colour);
    ASSERT_EQ(layer.Surface().Initialize(30.0f * float(width) / float(height), 30.0f, 1.0f, 1.0f), 0);
  }

  static bool Red(gfx::Color c) { return Channel(c, 16) > 150 && Channel(c, 8) < 110 && Channel(c, 0) < 110; }

  std::vector<bool> RedMask(const gfx::Pixels& px) const {
    std::vector<bool> m;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) m.push_back(Red(px.At(x, y)));
    return m;
  }
};

TEST_F(WaterRingPixels, AFlatSurfaceOverGreyShowsTheHighlight) {
  Open(1920, 1080);
  ZQ_WaterRingLight layer;
  PrepareWater(layer, [](uint32_t, uint32_t) { return 0xFF808080u; });
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  const gfx::Pixels px = Render(layer, none, 0.0f);
  // Specular 6, 25 and 1 of 255 over 0x80: N.H = 0.91287, 0.94641, 0.86242.
  const gfx::Color centre = px.At(960, 540), bottomLeft = px.At(0, 1079), topRight = px.At(1919, 0);
  for (int s : {0, 8, 16}) {
    EXPECT_NEAR(Channel(centre, s), 0x86, 1) << s;
    EXPECT_NEAR(Channel(bottomLeft, s), 0x99, 2) << s;
    EXPECT_GE(Channel(topRight, s), 0x80) << s;
    EXPECT_LE(Channel(topRight, s), 0x81) << s;
  }
}

TEST_F(WaterRingPixels, CaptureModeRefractsASceneObjectPictureModeDoesNot) {
  Open(256, 144);
  const auto grey = [](uint32_t, uint32_t) { return 0xFF606060u; };
  std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
  objects.emplace_back(std::make_unique<SquareObj>(*device, 96.0f, 40.0f, 160.0f, 104.0f));

  // The square as drawn over the plain picture.
  std::vector<bool> drawn;
  {
    ZQ_2D_Light plain;
    Prepare(plain, grey);
    drawn = RedMask(Render(plain, objects, 0.0f));
  }
  int inside = 0;
  for (bool b : drawn) inside += b;
  ASSERT_GT(inside, 60 * 60) << "the square shows";

  // Deep water and waves over the square: the same seeded drops for each mode.
  auto waves = [&](ZQ_WaterRingLight& layer) {
    layer.Surface().SetDepth(1.0f);
    layer.Surface().SetDropStrength(2.0f);
    plat::SRand(7);
    for (int i = 0; i < 12; ++i) layer.Surface().AddDrop();
    for (int i = 0; i < 6; ++i) layer.Surface().Step({0, 120, 0});
  };
  auto differing = [&](const std::vector<bool>& m, const std::vector<bool>* from = nullptr) {
    const std::vector<bool>& o = from ? *from : drawn;
    int n = 0;
    for (size_t i = 0; i < m.size(); ++i) n += m[i] != o[i];
    return n;
  };

  ZQ_WaterRingLight picture;
  PrepareWater(picture, grey);
  waves(picture);
  EXPECT_EQ(differing(RedMask(Render(picture, objects, 0.0f))), 0) << "objects stay on top, undistorted";

  ZQ_WaterRingLight capture;
  capture.Mode().SetValue(1);
  PrepareWater(capture, grey);
  // Flat water shows the captured square nearly where it was drawn.
  const std::vector<bool> flat = RedMask(Render(capture, objects, 0.0f));
  EXPECT_LT(differing(flat), inside / 10);
  int flatInside = 0;
  for (bool b : flat) flatInside += b;
  EXPECT_GT(flatInside, inside * 8 / 10);
  waves(capture);
  EXPECT_GT(differing(RedMask(Render(capture, objects, 0.0f)), &flat), inside / 20) << "the square moves with the waves";
}

}  // namespace
