// GlDevice on an X11 window: Present shows the back buffer the right way up.
// Runs on a private Xvfb when there is no display.
#include <gtest/gtest.h>

// Ours before Xlib: its macros (None, Always) would rename our enumerators.
#include "tests/platform/gfx/gl_test_util.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

class PrivateXServer {
 public:
  PrivateXServer() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      name_ = d;
      return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    constexpr int kChildFd = 9;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], kChildFd);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(kChildFd), "-screen", "0", "640x480x24",
                                     "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      missing_ = true;
      close(fds[0]);
      return;
    }
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
      if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    number.erase(std::remove(number.begin(), number.end(), '\n'), number.end());
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  bool Missing() const { return missing_; }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  bool missing_ = false;
  std::string name_;
};

TEST(GlWindow, PresentShowsTheBackBufferUpright) {
  PrivateXServer server;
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

}  // namespace
