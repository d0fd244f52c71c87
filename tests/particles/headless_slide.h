#pragma once
// The particle tests' slide: objects (or none) on a slide over a picture
// of one colour, played frame by frame on a device; and a fixture of a small
// headless GL screen that plays such slides for a few frames and reads the
// last one back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gl_device.h"
#include "platform/random.h"
#include "scene/objects/scene_object.h"
#include "scene/slides/slide_container.h"
#include "tests/particles/particles_test_util.h"

// The picture is the document's (carried by the scope) and loads before the
// object is made, as on a slide that starts, so a new object is placed on
// the screen it shows. The scene's random sequence starts from the same
// seed every time.
class HeadlessParticleSlide {
 public:
  // The objects in their list's order: the last is drawn first.
  HeadlessParticleSlide(gfx::Device& device, ParticleScope& scope, uint32_t w, uint32_t h, uint32_t background,
                        std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects)
      : device_(device) {
    plat::SRand(1);
    slide_.SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::make_unique<ZQ_2D_Light>()));
    slide_.Light()->ImageLink().SetKey(scope.CarryBackground(w, h, background));
    slide_.Light()->OnResetDevice();
    for (auto& object : objects) slide_.FirstConstructors().push_back(std::move(object));
    slide_.BuildRenderObjects();
    view_.SetRect(float(w), float(h));
  }
  HeadlessParticleSlide(gfx::Device& device, ParticleScope& scope, uint32_t w, uint32_t h, uint32_t background,
                        std::unique_ptr<ZQ_ABObj_Constructor> object)
      : HeadlessParticleSlide(device, scope, w, h, background, Objects(std::move(object))) {}

  // The slide at time t over a cleared back buffer.
  void Frame(double t) {
    slide_.Update(t);
    device_.Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
    slide_.SetViewRect(view_);
    slide_.RenderScene(false);
    slide_.RenderForeground(false);
  }

  // Frames of 0.1 s from time 0; the last one's pixels.
  gfx::Pixels Play(int frames) {
    gfx::Pixels px;
    for (int frame = 0; frame < frames; ++frame) {
      Frame(0.1 * frame);
      px = device_.ReadPixels(*device_.GetBackBuffer());
    }
    return px;
  }

  // The first object's render object.
  const ZQ_ABObj& Object() const { return *slide_.FirstObjects().front(); }

 private:
  static std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> Objects(std::unique_ptr<ZQ_ABObj_Constructor> object) {
    std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
    if (object) objects.push_back(std::move(object));
    return objects;
  }

  gfx::Device& device_;
  ZQ_SlideContainer slide_;
  QuadVertexSet view_;
};

class HeadlessParticleScreen : public ::testing::Test {
 protected:
  // A w x h screen carrying our particle effects; the test is skipped
  // without a GL context.
  void Open(uint32_t w, uint32_t h) {
    std::string error;
    device = gfx::GlDevice::CreateHeadless(w, h, &error);
    if (!device) GTEST_SKIP() << "no headless GL context: " << error;
    width = w;
    height = h;
    scope = std::make_unique<ParticleScope>(device.get());
    scope->CarryParticleEffects();
    SetCaptureSizeRequest({w, h, 1});
  }
  void TearDown() override {
    scope.reset();
    device.reset();
  }

  // The slide over a picture of one colour (ARGB) after frames of 0.1 s
  // from time 0, with object or without it.
  gfx::Pixels Play(std::unique_ptr<ZQ_ABObj_Constructor> object, uint32_t background, int frames) {
    return HeadlessParticleSlide(*device, *scope, width, height, background, std::move(object)).Play(frames);
  }
  // The same with several objects, the last drawn first.
  gfx::Pixels Play(std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects, uint32_t background, int frames) {
    return HeadlessParticleSlide(*device, *scope, width, height, background, std::move(objects)).Play(frames);
  }

  std::unique_ptr<gfx::GlDevice> device;
  std::unique_ptr<ParticleScope> scope;
  uint32_t width = 0, height = 0;
};
