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
#include "tests/effects/scene_play.h"

namespace {

// The build puts the default scene under resources/ beside the tests' folder.
std::filesystem::path BuiltDefaultScene() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path() / "resources" / "default_scene" / "default_scene.kwd";
}

TEST(UnderwaterScene, FramesOfTheDefaultSceneMoveAndStayThePicture) {
  const std::filesystem::path path = BuiltDefaultScene();
  if (path.empty() || !std::filesystem::exists(path)) GTEST_SKIP() << "no built default scene at " << path;
  RegisterAllClasses();
  HeadlessScenePlay scene(320, 180);
  ASSERT_NO_FATAL_FAILURE(scene.Open(path));
  scene.Build();
  ZQ_SlideContainer* slide = scene.Slide(0);
  auto* layer = dynamic_cast<FakeUndervater*>(slide->Light());
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->Underwater().Effect());

  auto frame = [&](float t) {
    scene.Root().Update(t);
    scene.DrawShow(*slide);
    return scene.Shot();
  };
  scene.Root().Update(0.0f);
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
}

}  // namespace
