#pragma once
// The particle pixel tests' screen: a headless GL device with a document
// carrying our particle effects, and a slide played on it for a few frames
// over a picture of one colour, with an object or without it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gl_device.h"
#include "platform/random.h"
#include "scene/objects/scene_object.h"
#include "scene/slides/slide_container.h"
#include "tests/particles/particles_test_util.h"

class HeadlessParticleSlide : public ::testing::Test {
 protected:
  // A w x h screen; the test is skipped without a GL context.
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

  // The slide over a picture of one colour (ARGB) of the screen's size,
  // after frames of 0.1 s from time 0, with object or without it. The
  // picture is the document's and loads before the objects are made, as on
  // a slide that starts, so a new object is placed on the screen it shows.
  // The same draws every time.
  gfx::Pixels Play(std::unique_ptr<ZQ_ABObj_Constructor> object, uint32_t background, int frames) {
    std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
    if (object) objects.push_back(std::move(object));
    return PlayAll(std::move(objects), background, frames);
  }
  // The same with every object of the list, drawn in its order.
  gfx::Pixels PlayAll(std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects, uint32_t background, int frames) {
    plat::SRand(1);
    ZQ_SlideContainer slide;
    slide.SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::make_unique<ZQ_2D_Light>()));
    slide.Light()->ImageLink().SetKey(Background(background));
    slide.Light()->OnResetDevice();
    for (std::unique_ptr<ZQ_ABObj_Constructor>& object : objects) slide.FirstConstructors().push_back(std::move(object));
    slide.BuildRenderObjects();
    QuadVertexSet view;
    view.SetRect(float(width), float(height));
    gfx::Pixels px;
    for (int frame = 0; frame < frames; ++frame) {
      slide.Update(0.1 * frame);
      device->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
      slide.SetViewRect(view);
      slide.RenderScene(false);
      slide.RenderForeground(false);
      px = device->ReadPixels(*device->GetBackBuffer());
    }
    return px;
  }

  std::unique_ptr<gfx::GlDevice> device;
  std::unique_ptr<ParticleScope> scope;
  uint32_t width = 0, height = 0;

 private:
  // The picture of that colour under a link of the document's own.
  FileLinkKey Background(uint32_t argb) {
    auto it = backgrounds_.find(argb);
    if (it != backgrounds_.end()) return it->second;
    const int32_t id = kFirstBackgroundId + int32_t(backgrounds_.size());
    const std::vector<uint8_t> png = SolidPng(width, height, argb);
    scope->CarryEffect(id, std::string(png.begin(), png.end()));
    return backgrounds_[argb] = FileLinkKey{tpx_string(particle_fx::kModule), id};
  }

  static constexpr int32_t kFirstBackgroundId = 950;
  std::map<uint32_t, FileLinkKey> backgrounds_;
};
