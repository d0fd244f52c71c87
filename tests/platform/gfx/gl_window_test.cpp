// GlDevice on an X11 window: Present shows the back buffer the right way up.
// Runs on a private Xvfb when there is no display.
#include <gtest/gtest.h>

// Ours before Xlib: its macros (None, Always) would rename our enumerators.
#include "tests/common/xvfb.h"
#include "tests/platform/gfx/gl_test_util.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "platform/sys/x11_window_size.h"
// clang-format on
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using PrivateXServer = testsupport::XvfbServer;

TEST(GlWindow, PresentShowsTheBackBufferUpright) {
  PrivateXServer server("640x480x24");
  if (server.Missing()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  Display* dpy = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(dpy);
  // The window is taller than the back buffer: the picture keeps to its top.
  Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 32, 24, 0, 0, 0);
  XSelectInput(dpy, win, StructureNotifyMask);
  XMapWindow(dpy, win);
  for (XEvent e;;) {
    XNextEvent(dpy, &e);
    if (e.type == MapNotify) break;
  }
  {
    std::string error;
    auto dev = gfx::GlDevice::CreateForWindow(dpy, win, 32, 16, &error);
    ASSERT_TRUE(dev) << error;
    dev->SetRenderState(gfx::RenderState::ZEnable, false);
    dev->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Diffuse);
    dev->Clear(gfx::ClearTarget, 0xFF000000, 1.0f);
    // Red over the top half.
    gfx_test::DrawStrip(*dev, gfx_test::MakeBuffer(*dev, gfx_test::RhwQuad(0, 0, 32, 8, 0xFFFF0000), gfx_test::kRhwColorTex),
                        gfx_test::kRhwColorTex, sizeof(gfx_test::RhwColorTex));
    EXPECT_EQ(dev->Present(), gfx::DeviceStatus::Ok);
    dev->Finish();
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, win, 0, 0, 32, 16, AllPlanes, ZPixmap);
    ASSERT_TRUE(img);
    EXPECT_EQ(XGetPixel(img, 4, 2) & 0xFFFFFF, 0xFF0000u) << "top row is the top";
    EXPECT_EQ(XGetPixel(img, 4, 13) & 0xFFFFFF, 0x000000u);
    XDestroyImage(img);
  }
  XDestroyWindow(dpy, win);
  XCloseDisplay(dpy);
}

// A host window tells its size through its configure events; Present takes
// it from there instead of asking the server each frame. The window below is
// really 24 rows high: told 20, the picture's top row lands 4 rows down.
TEST(GlWindow, PresentTakesTheSizeTheConfigureEventsGave) {
  PrivateXServer server("640x480x24");
  if (server.Missing()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  Display* dpy = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(dpy);
  Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 32, 24, 0, 0, 0);
  XSelectInput(dpy, win, StructureNotifyMask);
  XMapWindow(dpy, win);
  for (XEvent e;;) {
    XNextEvent(dpy, &e);
    if (e.type == MapNotify) break;
  }
  {
    std::string error;
    auto dev = gfx::GlDevice::CreateForWindow(dpy, win, 32, 16, &error);
    ASSERT_TRUE(dev) << error;
    dev->SetRenderState(gfx::RenderState::ZEnable, false);
    dev->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Diffuse);
    auto firstRedRow = [&] {
      dev->Clear(gfx::ClearTarget, 0xFF000000, 1.0f);
      gfx_test::DrawStrip(*dev,
                          gfx_test::MakeBuffer(*dev, gfx_test::RhwQuad(0, 0, 32, 1, 0xFFFF0000), gfx_test::kRhwColorTex),
                          gfx_test::kRhwColorTex, sizeof(gfx_test::RhwColorTex));
      EXPECT_EQ(dev->Present(), gfx::DeviceStatus::Ok);
      dev->Finish();
      XSync(dpy, False);
      XImage* img = XGetImage(dpy, win, 0, 0, 32, 24, AllPlanes, ZPixmap);
      int row = -1;
      for (int y = 0; img && y < 24 && row < 0; ++y)
        if ((XGetPixel(img, 4, y) & 0xFFFFFF) == 0xFF0000u) row = y;
      if (img) XDestroyImage(img);
      return row;
    };
    sys::x11::PublishConfiguredSize(dpy, win, 32, 20);
    EXPECT_EQ(firstRedRow(), 4);
    // Nobody tells: the surface is asked.
    sys::x11::ForgetConfiguredSize(dpy, win);
    EXPECT_EQ(firstRedRow(), 0);
  }
  XDestroyWindow(dpy, win);
  XCloseDisplay(dpy);
}

}  // namespace
