// Generator quads on the headless GL device: the particles of a frame show
// where they are, in their colour and size, over the slide's picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/resman/doc_res_manager.h"
#include "scene/resman/doc_res_slot.h"
#include "document/safe_ptr.h"
#include "platform/gfx/gl_device.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/layer/zq_2d_light.h"
#include "generator_test_util.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 32;

TextureRef Filled(gfx::Device& d, uint32_t w, uint32_t h, uint32_t argb) {
  TextureRef t = d.CreateTexture(w, h, 1, 0, gfx::Format::A8R8G8B8);
  gfx::LockedRect r = t->LockRect(0);
  for (uint32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch);
    for (uint32_t x = 0; x < w; ++x) row[x] = argb;
  }
  t->UnlockRect(0);
  return t;
}

TEST(GeneratorPixels, ParticleQuadsShowWhereTheParticlesAre) {
  std::string error;
  std::unique_ptr<gfx::GlDevice> device = gfx::GlDevice::CreateHeadless(kWidth, kHeight, &error);
  ASSERT_TRUE(device) << "no headless GL context: " << error;
  {
    DeviceScope scope(device.get());
    ZQ_DocResManager manager;
    ScopedDocResManager scoped_manager(&manager);
    ViewRectStack::Clear();

    // A black picture filling the output.
    ZQ_2D_Light layer;
    layer.OnResetDevice();
    layer.CreateResources();
    TextureRef black = Filled(*device, kWidth, kHeight, 0xFF000000u);
    TextureInfo picture;
    picture.Set(black, kWidth, kHeight);
    layer.SetImage(picture);
    QuadVertexSet view;
    view.SetRect(float(kWidth), float(kHeight));
    layer.SetViewRect(view);

    // One origin moving from (8, 16) to (56, 16): at rate 10, two particles
    // at a third and two thirds of the way, each 10 pixels wide.
    TestGenerator generator;
    generator.EmissionRate().SetValue(10u);
    generator.EmissionSwitch().Store(1);
    generator.Lifetime().SetValue(5u);
    generator.colour.Color().Store(0x000000FFu);  // red
    generator.texture = Filled(*device, 4, 4, 0xFFFFFFFFu);
    generator.Origins().emplace_back(math::Vec3(8, 16, 0));
    generator.Origins()[0].position = {56, 16, 0};
    std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
    objects.emplace_back(generator.CreateRenderObject());
    objects[0]->Update(0.2f);

    layer.Update(0.0f);
    layer.RenderBackground(false);
    layer.RenderObjects(objects, 0);
    layer.RenderForeground(false);
    const gfx::Pixels px = device->ReadPixels(*device->GetBackBuffer());
    ASSERT_EQ(px.width, kWidth);
    const struct {
      uint32_t x, y;
      gfx::Color colour;
    } probes[] = {
        {24, 16, 0xFFFF0000u}, {40, 16, 0xFFFF0000u},  // the particles' centres
        {20, 12, 0xFFFF0000u}, {28, 20, 0xFFFF0000u},  // inside the first quad
        {32, 16, 0xFF000000u},                         // between them
        {24, 4, 0xFF000000u},  {24, 27, 0xFF000000u},  // above and below
        {4, 16, 0xFF000000u},  {60, 16, 0xFF000000u},  // beyond the ends of the way
    };
    for (const auto& p : probes) {
      EXPECT_EQ(px.At(p.x, p.y) | 0xFF000000u, p.colour) << p.x << ", " << p.y;
    }
    objects.clear();
    ViewRectStack::Clear();
  }
}

}  // namespace
