// The wallpaper leaves the screen before its scene is freed, on a close and
// on a pause: the last frame is not left showing while the scene's objects
// go (which takes a while for a large document). On a private Xvfb, with a
// real host window and the recording device.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/sys/event_loop.h"
#include "platform/sys/host_window.h"
#include "platform/sys/x11_display.h"
#include "player/wallpaper_app.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/common/xvfb.h"
#include "player_test_util.h"

namespace {

// A layer that notes, when it is freed with its scene, whether the host
// window was still shown.
class NotingLayer final : public ZQ_2D_Light {
 public:
  NotingLayer(const sys::HostWindow& host, std::optional<bool>& shownWhenFreed)
      : host_(host), shown_when_freed_(shownWhenFreed) {}
  ~NotingLayer() override { shown_when_freed_ = host_.IsShown(); }

 private:
  const sys::HostWindow& host_;
  std::optional<bool>& shown_when_freed_;
};

TEST(HostWindowOrder, ACloseOrAPauseHidesTheWallpaperBeforeTheSceneIsFreed) {
  testsupport::XvfbServer server("640x480x24", testsupport::XvfbServer::Use::AlwaysOwn);
  if (server.Missing()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  std::string why;
  std::unique_ptr<sys::X11Display> display = sys::X11Display::Open(server.Name().c_str(), &why);
  ASSERT_TRUE(display) << why;
  for (const uint32_t ask : {sys::msg::Close, sys::msg::Pause}) {
    SCOPED_TRACE(ask == sys::msg::Close ? "close" : "pause");
    sys::EventLoop loop;
    display->Attach(loop);
    sys::HostWindowOptions ho;
    ho.area = sys::Rect{0, 0, 320, 200};
    ho.desktop = false;
    std::unique_ptr<sys::HostWindow> host = sys::HostWindow::Create(*display, ho, &why);
    ASSERT_TRUE(host) << why;
    host->Attach(loop);
    std::optional<bool> shownWhenFreed;
    {
      playertest::TempDir dir;
      player::PlayerSettings settings(dir.path() / "settings.reg");
      player::AppOptions options;
      options.target.monitors = {sys::Monitor{ho.area, "", true}};
      options.target.windowRect = ho.area;
      options.target.makeDevice = playertest::RecordingFactory(nullptr);
      player::WallpaperApp app(loop, settings, std::move(options));
      player::SceneOpeners openers = playertest::TestSceneOpeners();
      openers.fromResource = [&](int32_t) {
        auto root = std::make_unique<ZQ_SlideShow_Light>();
        auto slide = std::make_unique<ZQ_SlideContainer>();
        slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::make_unique<NotingLayer>(*host, shownWhenFreed)));
        root->Slides().emplace_back(std::move(slide));
        return root;
      };
      app.Player().SetSceneOpeners(openers);
      app.SetHostWindow(host.get());
      loop.SetHandler([&app](const sys::Message& m) { app.HostWindowProc(m); });
      ASSERT_TRUE(app.InitHostWindow());
      ASSERT_TRUE(host->IsShown());
      loop.Send(sys::Message{ask, 0, 0});
      ASSERT_TRUE(shownWhenFreed.has_value()) << "the scene was freed";
      EXPECT_FALSE(*shownWhenFreed) << "hidden first";
      EXPECT_FALSE(host->IsShown());
    }
    host.reset();
    display->Detach();
  }
}

}  // namespace
