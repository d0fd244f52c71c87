// The work the device leaves out changes no pixel: the embedded scene played
// as the program plays it gives the same frames with the cuts on and off, on
// one monitor and on two.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gl_device.h"
#include "platform/random.h"
#include "player/frame_driver.h"
#include "player/settings.h"
#include "player/wallpaper_player.h"
#include "scene/render/current_device.h"

namespace {

uint64_t Hash(const gfx::Pixels& p) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : p.rgba) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The frames' hashes, the scene's clock stepping `step` seconds a frame.
std::vector<uint64_t> PlayFrames(const sys::MonitorList& monitors, int32_t picturePosition, bool cuts, int frames,
                                 double step) {
  const sys::Rect box = player::GetMonitorsBoundingRect(monitors);
  const uint32_t w = uint32_t(box.Width()), h = uint32_t(box.Height());
  std::vector<uint64_t> hashes;
  // Both plays draw the same random numbers.
  plat::SRand(1);
  player::FrameDriver driver;
  double clock = 0;
  driver.SetClock([&clock] { return clock; });
  {
    player::WallpaperPlayer p;
    player::WallpaperPlayer::DeviceTarget target;
    target.monitors = monitors;
    target.windowRect = sys::Rect{0, 0, int32_t(w), int32_t(h)};
    target.makeDevice = [w, h, cuts](std::string* error) -> std::unique_ptr<gfx::Device> {
      auto d = gfx::GlDevice::CreateHeadless(w, h, error);
      if (d) d->SetWorkCuts(cuts);
      return d;
    };
    std::string why;
    EXPECT_TRUE(p.InitDevice(driver, target, &why)) << why;
    if (!driver.Device()) return hashes;
    p.LoadFromResource(player::kSceneResourceId);
    p.SetPicturePosition(picturePosition);
    for (int i = 0; i < frames; ++i) {
      EXPECT_TRUE(driver.Render3DEnvironment());
      hashes.push_back(Hash(driver.Device()->ReadPixels(*driver.Device()->GetBackBuffer())));
      clock += step;
    }
  }
  driver.DestroyDevice();
  SetCurrentDevice(nullptr);
  return hashes;
}

TEST(FrameCuts, EmbeddedSceneFramesAreTheSameWithAndWithoutCuts) {
  struct Case {
    const char* name;
    sys::MonitorList monitors;
    int32_t picturePosition;
  };
  const Case cases[] = {
      {"one monitor", {sys::Monitor{sys::Rect{0, 0, 320, 180}, "", true}}, player::kPicFill},
      {"two monitors",
       {sys::Monitor{sys::Rect{0, 0, 320, 180}, "", true}, sys::Monitor{sys::Rect{320, 0, 640, 180}, "", false}},
       player::kPicFit},
  };
  // Seconds apart, so the fish have swum in and the bubbles risen.
  constexpr int kFrames = 40;
  constexpr double kStep = 0.25;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint64_t> cut = PlayFrames(c.monitors, c.picturePosition, true, kFrames, kStep);
    const std::vector<uint64_t> full = PlayFrames(c.monitors, c.picturePosition, false, kFrames, kStep);
    ASSERT_EQ(cut.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(cut[i], full[i]) << "frame " << i;
    // The frames move: a still picture would show nothing.
    EXPECT_NE(cut.front(), cut.back());
  }
}

}  // namespace
