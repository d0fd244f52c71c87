#pragma once
// A scene document played headless, as the pixel tests of whole scenes do:
// a GL device in the thread's slot, the document read back by the scene
// opener with the shipped effects carried, its render objects built, and
// frames drawn and read back. The thread's slots are emptied at the end,
// also when a check stopped the test half way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/gfx/gl_device.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/effects/effects_test_util.h"

class HeadlessScenePlay {
 public:
  // capture: screen-sized targets are made for w x h (else none is asked for).
  HeadlessScenePlay(uint32_t w, uint32_t h, bool capture = true) : w_(w), h_(h), capture_(capture) {}
  ~HeadlessScenePlay() {
    root_.reset();
    RenderContextSlot::Set(nullptr);
    ReleaseThreadDocResManager();
    scoped_.reset();
    SetCaptureSizeRequest({});
    ViewRectStack::Clear();
  }
  HeadlessScenePlay(const HeadlessScenePlay&) = delete;
  HeadlessScenePlay& operator=(const HeadlessScenePlay&) = delete;

  // The device, then the document read back with the shipped effects in
  // it; call with ASSERT_NO_FATAL_FAILURE.
  void Open(std::span<const uint8_t> bytes) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    root_ = LoadSceneFromMemory(bytes);
    ASSERT_NO_FATAL_FAILURE(CarryEffects());
  }
  void Open(const std::filesystem::path& file) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    root_ = LoadSceneFromFile(file);
    ASSERT_NO_FATAL_FAILURE(CarryEffects());
  }

  // The render context and the render objects (after any further files
  // the document is to carry).
  void Build() {
    root_->SetRenderContext(std::make_unique<RenderContext>());
    root_->BuildRenderObjects();
  }

  gfx::GlDevice& Device() { return *device_; }
  ZQ_SlideShow_Light& Root() { return *root_; }
  ZQ_SlideContainer* Slide(size_t i) { return root_->Slides()[i].Get(); }

  // A frame of the slide alone (its scene and foreground), on black.
  void DrawSlide(ZQ_SlideContainer& slide) {
    device_->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
    slide.SetViewRect(Rect(float(w_), float(h_)));
    slide.RenderScene(false);
    slide.RenderForeground(false);
  }
  // A frame of the whole show as the player draws it, showing slide.
  void DrawShow(ZQ_SlideContainer& slide) {
    device_->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
    slide.SetViewRect(Rect(float(w_), float(h_)));
    root_->Render(false);
  }
  // The frame drawn, read back.
  gfx::Pixels Shot() { return device_->ReadPixels(*device_->GetBackBuffer()); }
  // The show updated to time t and drawn showing slide, without a GL error;
  // the frame read back.
  gfx::Pixels PlayFrame(ZQ_SlideContainer& slide, double t) {
    root_->Update(t);
    DrawShow(slide);
    EXPECT_EQ(device_->TakeGlError(), 0u) << "at " << t << " s";
    return Shot();
  }

 private:
  void StartDevice() {
    std::string error;
    device_ = gfx::GlDevice::CreateHeadless(w_, h_, &error);
    ASSERT_TRUE(device_) << "no headless GL context: " << error;
    scoped_.emplace(device_.get());
    if (capture_) SetCaptureSizeRequest({w_, h_, 1});
    ViewRectStack::Clear();
  }
  void CarryEffects() {
    ASSERT_TRUE(root_);
    ASSERT_TRUE(root_->DocResManager());
    // The module is not beside the tests: the document carries its files.
    CarryShippedEffects(*root_->DocResManager());
  }

  uint32_t w_, h_;
  bool capture_;
  std::unique_ptr<gfx::GlDevice> device_;
  std::optional<ScopedCurrentDevice> scoped_;
  std::unique_ptr<ZQ_SlideShow_Light> root_;
};

// Pixels whose colour is black.
inline int BlackPixels(const gfx::Pixels& a) {
  int n = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) n += (a.At(x, y) & 0xFFFFFFu) == 0;
  return n;
}

// Pixels whose colour differs between two frames of one size.
inline int DifferingPixels(const gfx::Pixels& a, const gfx::Pixels& b) {
  int n = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) n += (a.At(x, y) & 0xFFFFFFu) != (b.At(x, y) & 0xFFFFFFu);
  return n;
}

// Mean of the absolute differences per colour channel, 0..255 (255 for
// frames of other sizes or none).
inline double MeanDifference(const gfx::Pixels& a, const gfx::Pixels& b) {
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 255.0;
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i)
    if (i % 4 != 3) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return sum / (double(a.rgba.size()) * 3.0 / 4.0);
}
