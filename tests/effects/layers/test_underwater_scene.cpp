// The built default scene played on the headless GL device: its underwater
// layer moves the picture from frame to frame, and every frame stays close
// to the undistorted picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "classes/all_classes.h"
#include "effects/layers/fake_underwater.h"
#include "platform/gfx/gl_device.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/effects/effects_test_util.h"

namespace {

// The build puts the default scene under resources/ beside the tests' folder.
std::filesystem::path BuiltDefaultScene() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path() / "resources" / "default_scene" / "default_scene.kwd";
}

// Mean difference per channel, 0..255.
double MeanDifference(const gfx::Pixels& a, const gfx::Pixels& b) {
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 255.0;
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  }
  return sum / (double(a.rgba.size()) * 3.0 / 4.0);
}

TEST(UnderwaterScene, FramesOfTheDefaultSceneMoveAndStayThePicture) {
  const std::filesystem::path path = BuiltDefaultScene();
  if (path.empty() || !std::filesystem::exists(path)) GTEST_SKIP() << "no built default scene at " << path;
  std::string error;
  auto device = gfx::GlDevice::CreateHeadless(320, 180, &error);
  ASSERT_TRUE(device) << "no headless GL context: " << error;
  {
    ScopedCurrentDevice scoped(device.get());
    SetCaptureSizeRequest({320, 180, 1});
    ViewRectStack::Clear();
    RegisterAllClasses();
    std::unique_ptr<ZQ_SlideShow_Light> root = LoadSceneFromFile(path);
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->DocResManager());
    // The module is not beside the tests: the document carries the effect.
    CarryShippedEffects(*root->DocResManager());
    root->SetRenderContext(std::make_unique<RenderContext>());
    root->BuildRenderObjects();
    ZQ_SlideContainer* slide = root->Slides()[0].Get();
    auto* layer = dynamic_cast<FakeUndervater*>(slide->Light());
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->Underwater().Effect());

    auto frame = [&](float t) {
      root->Update(t);
      device->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
      slide->SetViewRect(Rect(320, 180));
      root->Render(false);
      return device->ReadPixels(*device->GetBackBuffer());
    };
    root->Update(0.0f);
    const gfx::Pixels first = frame(1.0f);
    const gfx::Pixels second = frame(1.5f);
    layer->Underwater().Amplitude().SetValue(0);
    const gfx::Pixels still = frame(1.5f);

    EXPECT_NE(first.rgba, second.rgba) << "the water moves";
    EXPECT_GT(MeanDifference(first, still), 0.0);
    EXPECT_LT(MeanDifference(first, still), 4.0) << "a gentle distortion of the picture";
    EXPECT_LT(MeanDifference(second, still), 4.0);
    EXPECT_GT(MeanDifference(still, gfx::Pixels{still.width, still.height,
                                                 std::vector<uint8_t>(still.rgba.size(), 0)}),
              40.0)
        << "the picture, not a black frame";
    root.reset();
    RenderContextSlot::Set(nullptr);
    ReleaseThreadDocResManager();
  }
  SetCaptureSizeRequest({});
  ViewRectStack::Clear();
}

}  // namespace
