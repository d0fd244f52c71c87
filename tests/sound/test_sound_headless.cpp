// Without a sound device the sound objects are invisible and silent: a scene
// with them in both lists draws, on the headless GL device, the very frames
// of the same scene without them, and writes no file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/image_write.h"
#include "tests/common/sound_fixtures.h"
#include "tests/sound/sound_objects_test_util.h"

namespace {

using namespace soundobjtest;

constexpr uint32_t kWidth = 64, kHeight = 40;
const FileLinkKey kPictureKey{u"picture.png", 0};

std::vector<uint8_t> PicturePng() {
  gfx::Pixels p;
  p.width = 32;
  p.height = 20;
  p.rgba.resize(size_t(p.width) * p.height * 4);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      uint8_t* px = &p.rgba[(size_t(y) * p.width + x) * 4];
      px[0] = uint8_t(x * 8);
      px[1] = uint8_t(y * 12);
      px[2] = uint8_t((x + y) % 2 ? 200 : 40);
      px[3] = 255;
    }
  return gfx::EncodePng(p);
}

// The frames of a one-slide scene with a picture, with or without sounds.
std::vector<gfx::Pixels> Frames(gfx::GlDevice& device, bool withSounds) {
  LoadedScene scene([&](ZQ_SlideShow_Light& root, ZQ_DocResManager& manager) {
    ResourceRecord picture(kPictureKey.name);
    picture.SetData(PicturePng());
    manager.GetRawRecords(kPictureKey) = {std::move(picture)};
    auto slide = PlainSlide(0.5f, 1.0f, 0.5f);
    auto light = MakeSafe<ZQ_2D_Light>();
    light->ImageLink().SetKey(kPictureKey);
    slide->SetLight(std::move(light));
    if (withSounds) {
      Carry(manager, kWavKey, WavTone(440, 0.3));
      for (auto* list : {&slide->FirstConstructors(), &slide->SecondConstructors()}) {
        list->push_back(Mp3Object(soundtest::Mp3(soundtest::Tone(500, 500, 0.3))));
        list->push_back(WavObject());
      }
    }
    root.Slides().emplace_back(std::move(slide));
  });
  EXPECT_TRUE(scene.root);
  if (!scene.root) return {};
  scene.root->SetRenderContext(std::make_unique<RenderContext>());
  scene.root->BuildRenderObjects();
  EXPECT_EQ(scene.Slide(0).SecondObjects().size(), withSounds ? 2u : 0u);
  std::vector<gfx::Pixels> frames;
  QuadVertexSet rect;
  rect.SetRect(float(kWidth), float(kHeight));
  // Through the slide's fade out and into its next round.
  for (double t = 0; t < 2.5; t += 0.25) {
    scene.root->Update(t);
    device.Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
    scene.Slide(0).SetViewRect(rect);
    scene.root->Render(false);
    frames.push_back(device.ReadPixels(*device.GetBackBuffer()));
  }
  return frames;
}

TEST(SoundHeadless, SoundObjectsWithoutADeviceChangeNoFrame) {
  SoundRig rig(/*withDevice=*/false);
  std::string error;
  auto device = gfx::GlDevice::CreateHeadless(kWidth, kHeight, &error);
  ASSERT_TRUE(device) << "no headless GL context: " << error;
  ScopedCurrentDevice scoped(device.get());
  // The size is the whole process's: put back when the test ends, however it ends.
  struct RestoredCaptureSize {
    CaptureSizeRequest was = GetCaptureSizeRequest();
    ~RestoredCaptureSize() { SetCaptureSizeRequest(was); }
  } restored;
  SetCaptureSizeRequest({kWidth, kHeight, 1});
  ViewRectStack::Clear();

  const std::vector<gfx::Pixels> plain = Frames(*device, false);
  const std::vector<gfx::Pixels> sounding = Frames(*device, true);
  ASSERT_EQ(plain.size(), sounding.size());
  ASSERT_FALSE(plain.empty());
  bool pictureShown = false;
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(plain[i].rgba, sounding[i].rgba) << "frame " << i;
    for (size_t c = 0; c < plain[i].rgba.size() && !pictureShown; c += 4) pictureShown = plain[i].rgba[c + 2] > 100;
  }
  EXPECT_TRUE(pictureShown) << "the frames show the picture, not only black";
  EXPECT_EQ(rig.FilesInFolder(), 0u) << "without a device no sound file is written";
}

}  // namespace
