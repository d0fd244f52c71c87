// gtest first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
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

#include "tests/common/xvfb.h"
#include "platform/sys/event_loop.h"
#include "platform/sys/host_window.h"
#include "platform/sys/x11_desktop.h"
#include "platform/sys/x11_display.h"
#include "platform/sys/x11_window_size.h"

extern char** environ;

using namespace std::chrono_literals;
using sys::HostWindow;
using sys::HostWindowOptions;
using sys::Rect;
using sys::X11Display;

namespace {

using XServer = testsupport::XvfbServer;

// Gives a test its own connection to the X server. Windows and loops held in a test's body are
// destroyed before TearDown closes the connection, and server_ goes last, with the fixture. Where
// server_.Own() is false, the screen's size and the doings of a window manager are unknown, so
// exact checks are left out or the test is skipped.
class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failure here keeps the test body from running; TearDown still runs and may reset
    // an x_ that is empty already.
    if (server_.Missing()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(server_.Name().empty()) << "Xvfb did not start";
    std::string error;
    x_ = X11Display::Open(server_.Name().c_str(), &error);
    ASSERT_TRUE(x_) << error;
  }
  void TearDown() override { x_.reset(); }

  Display* D() const { return x_->Native(); }

  // Reads at most 64 atoms. A property that is absent or of another type gives an empty list, so
  // the caller cannot tell these two apart.
  std::vector<unsigned long> Atoms(Window w, const char* property) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(D(), w, XInternAtom(D(), property, False), 0, 64, False, XA_ATOM, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
      // Xlib hands out items of format 32 as longs, whatever the width of a long; reading them as
      // 32-bit integers would go wrong where a long has 64 bits.
      const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
      out.assign(items, items + n);
      XFree(data);
    }
    return out;
  }
  unsigned long A(const char* name) { return XInternAtom(D(), name, False); }
  // The query waits for the server's answer, so map and unmap requests sent earlier on this
  // connection have been handled by then and need no XSync. The window has to exist.
  int MapState(Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(D(), w, &a);
    return a.map_state;
  }

  XServer server_;
  std::unique_ptr<X11Display> x_;
};

}  // namespace

TEST_F(X11Test, OneMonitorAndADesktopHostWindowOverIt) {
  const sys::MonitorList monitors = x_->QueryMonitors();
  ASSERT_FALSE(monitors.empty());
  const Rect box = sys::BoundingRect(monitors);
  // The test's own server has one screen of 1280x720; on another, only the window's agreement with
  // the bounding box can be checked.
  if (server_.Own()) {
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].rect, (Rect{0, 0, 1280, 720}));
    EXPECT_EQ(box, (Rect{0, 0, 1280, 720}));
  }

  std::string error;
  auto host = HostWindow::Create(*x_, HostWindowOptions{}, &error);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->NativeDisplay(), D());
  EXPECT_EQ(host->VisualId(), XVisualIDFromVisual(DefaultVisual(D(), x_->Screen())));
  const Window w = host->Native();

  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(D(), w, &hint));
  EXPECT_STREQ(hint.res_class, "KVXManager");
  EXPECT_STREQ(hint.res_name, "KVXManager");
  // XGetClassHint allocates the two strings and leaves it to the caller to free them.
  XFree(hint.res_name);
  XFree(hint.res_class);

  EXPECT_EQ(Atoms(w, "_NET_WM_WINDOW_TYPE"), (std::vector<unsigned long>{A("_NET_WM_WINDOW_TYPE_DESKTOP")}));
  auto state = Atoms(w, "_NET_WM_STATE");
  // The states are looked up one by one, so their order is free and further ones are allowed,
  // while the type above must match exactly.
  for (const char* s : {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                        "_NET_WM_STATE_SKIP_PAGER"})
    EXPECT_NE(std::find(state.begin(), state.end(), A(s)), state.end()) << s;

  Window root;
  int x, y;
  unsigned width, height, border, depth;
  ASSERT_TRUE(XGetGeometry(D(), w, &root, &x, &y, &width, &height, &border, &depth));
  EXPECT_EQ(x, box.left);
  EXPECT_EQ(y, box.top);
  EXPECT_EQ(static_cast<int>(width), box.Width());
  EXPECT_EQ(static_cast<int>(height), box.Height());

  EXPECT_EQ(MapState(w), IsUnmapped);  // hidden until the engine has started
  host->Show();
  // On a shared server a window manager may intercept the map request, so the window need not be
  // viewable yet.
  if (server_.Own()) {
    EXPECT_EQ(MapState(w), IsViewable);
  }
  EXPECT_TRUE(host->IsShown());
  host->Hide();
  EXPECT_EQ(MapState(w), IsUnmapped);
}

TEST_F(X11Test, PreviewWindowIsAnOrdinaryWindowOfTheSameClass) {
  HostWindowOptions options;
  // Clearing desktop selects the ordinary window type without any of the desktop states. The area
  // is 640 by 480 at (10, 20).
  options.desktop = false;
  options.area = Rect{10, 20, 650, 500};
  auto host = HostWindow::Create(*x_, options);
  ASSERT_TRUE(host);
  EXPECT_FALSE(host->IsDesktop());
  EXPECT_EQ(Atoms(host->Native(), "_NET_WM_WINDOW_TYPE"), (std::vector<unsigned long>{A("_NET_WM_WINDOW_TYPE_NORMAL")}));
  EXPECT_TRUE(Atoms(host->Native(), "_NET_WM_STATE").empty());
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(D(), host->Native(), &hint));
  EXPECT_STREQ(hint.res_class, "KVXManager");
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(host->Area(), (Rect{10, 20, 650, 500}));

  // A visual asked for by the graphics layer is used; an unknown one fails.
  options.visualId = host->VisualId();
  auto same = HostWindow::Create(*x_, options);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->VisualId(), host->VisualId());
  options.visualId = 0x7FFFFFF;
  std::string error;
  EXPECT_FALSE(HostWindow::Create(*x_, options, &error));
  EXPECT_NE(error.find("visual"), std::string::npos);
}

TEST_F(X11Test, ExposureAndTheCloseRequestArriveAsMessages) {
  if (!server_.Own()) GTEST_SKIP() << "needs its own X server";
  sys::EventLoop loop;
  // The display and then the window are attached before Show, so that the exposure caused by
  // mapping finds its way into the loop.
  x_->Attach(loop);
  auto host = HostWindow::Create(*x_, HostWindowOptions{});
  ASSERT_TRUE(host);
  host->Attach(loop);
  // If no event came, GetMessage would go on waiting; the timer ends that after ten seconds, and
  // its message then fails the check of the id.
  loop.SetTimer(99, 10s);  // a safety net, never expected
  host->Show();

  sys::Message m;
  ASSERT_TRUE(loop.GetMessage(m));
  EXPECT_EQ(m.id, sys::msg::Paint);

  // What a window manager sends when the user closes the window.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = host->Native();
  e.xclient.message_type = A("WM_PROTOCOLS");
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(A("WM_DELETE_WINDOW"));
  // With an empty event mask the server sends the event to the client that created the window,
  // which is this connection.
  XSendEvent(D(), host->Native(), False, NoEventMask, &e);
  XFlush(D());
  // More exposures may be queued ahead of the close request, so they are passed over.
  do {
    ASSERT_TRUE(loop.GetMessage(m));
  } while (m.id == sys::msg::Paint);
  EXPECT_EQ(m.id, sys::msg::Close);
  // loop is destroyed at the end of this body while x_ lives on until TearDown, so the display has
  // to let go of it here.
  x_->Detach();
}

// The icons through the shell windows: Progman > SHELLDLL_DefView >
// SysListView32, the list view being the file manager's icon window when
// there is one and a kept state otherwise.
TEST_F(X11Test, IconsAreAStateWithoutAFileManagerAndItsWindowWithOne) {
  auto host = HostWindow::Create(*x_, HostWindowOptions{});
  ASSERT_TRUE(host);
  host->Show();
  // The host's window is passed in so that the search can leave it out: it has the desktop type
  // too.
  sys::X11ShellWindows shell(x_.get(), host->Native());
  // Walks down from the top on each call, since the handle changes when a file manager's window
  // comes or goes.
  auto listView = [&] {
    const sys::ShellWindow defView = shell.FindChild(shell.FindTopLevel("Progman"), "SHELLDLL_DefView");
    return shell.FindChild(defView, "SysListView32");
  };
  // Our own desktop window is not the icon window.
  EXPECT_EQ(shell.IconWindow(), 0u);
  const sys::ShellWindow kept = listView();
  ASSERT_NE(kept, 0u);
  EXPECT_EQ(shell.FindTopLevel("WorkerW"), 0u);
  EXPECT_TRUE(shell.IsVisible(kept));
  shell.Show(kept, false);
  EXPECT_FALSE(shell.IsVisible(kept));
  shell.Show(kept, true);
  EXPECT_TRUE(shell.IsVisible(kept));

  // A file manager's desktop: another window of the desktop type. The list
  // view is made again for it.
  const Window fm = XCreateSimpleWindow(D(), x_->Root(), 100, 100, 10, 10, 0, 0, 0);
  const Atom desktop = A("_NET_WM_WINDOW_TYPE_DESKTOP");
  XChangeProperty(D(), fm, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&desktop), 1);
  XMapWindow(D(), fm);
  XSync(D(), False);
  EXPECT_EQ(sys::FindDesktopIconWindow(*x_, host->Native()), fm);
  EXPECT_EQ(shell.IconWindow(), fm);
  // The old handle is invalid from now on; a caller that kept it has to look the list view up
  // again.
  EXPECT_FALSE(shell.IsWindow(kept));
  const sys::ShellWindow icons = listView();
  ASSERT_NE(icons, 0u);
  EXPECT_NE(icons, kept);
  EXPECT_TRUE(shell.IsVisible(icons));
  shell.Show(icons, false);
  XSync(D(), False);
  // Hiding the list view unmaps the file manager's real window and does not just change a kept
  // state.
  EXPECT_EQ(MapState(fm), IsUnmapped);
  EXPECT_FALSE(shell.IsVisible(icons));
  // Mapped or unmapped by someone else: the window's state answers.
  XMapWindow(D(), fm);
  XSync(D(), False);
  EXPECT_TRUE(shell.IsVisible(icons));
  XUnmapWindow(D(), fm);
  XSync(D(), False);
  EXPECT_FALSE(shell.IsVisible(icons));
  shell.Show(icons, true);
  XSync(D(), False);
  EXPECT_NE(MapState(fm), IsUnmapped);
  EXPECT_TRUE(shell.IsWindow(icons));

  // When it goes away (the file manager restarts), a kept list view answers.
  XDestroyWindow(D(), fm);
  XSync(D(), False);
  EXPECT_EQ(shell.IconWindow(), 0u);
  EXPECT_FALSE(shell.IsWindow(icons));
  EXPECT_TRUE(shell.IsVisible(listView()));
}

TEST_F(X11Test, RestoringTheStaticWallpaperHidesTheHostAndRepaintsTheRoot) {
  if (!server_.Own()) GTEST_SKIP() << "needs its own X server";
  // A wallpaper setter's pixmap, published on the root window.
  const int screen = x_->Screen();
  const Pixmap wallpaper = XCreatePixmap(D(), x_->Root(), 1280, 720, static_cast<unsigned>(DefaultDepth(D(), screen)));
  GC gc = XCreateGC(D(), wallpaper, 0, nullptr);
  XSetForeground(D(), gc, 0x00FF0000);
  XFillRectangle(D(), wallpaper, gc, 0, 0, 1280, 720);
  XFreeGC(D(), gc);
  XChangeProperty(D(), x_->Root(), A("_XROOTPMAP_ID"), XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&wallpaper), 1);

  auto host = HostWindow::Create(*x_, HostWindowOptions{});
  ASSERT_TRUE(host);
  host->Show();
  XSync(D(), False);
  // Reads the middle of the root window. An image of the root includes the windows lying over it,
  // so the host is seen while it is mapped. The mask drops bits above the 24 of colour, and
  // 0xDEAD, returned when there is no image, matches neither expected colour.
  auto pixel = [&] {
    XImage* img = XGetImage(D(), x_->Root(), 640, 360, 1, 1, AllPlanes, ZPixmap);
    const unsigned long p = img ? XGetPixel(img, 0, 0) & 0xFFFFFF : 0xDEAD;
    if (img) XDestroyImage(img);
    return p;
  };
  EXPECT_EQ(pixel(), 0x000000u);  // the host window's black

  sys::RestoreStaticWallpaper(*x_, host.get());
  EXPECT_FALSE(host->IsShown());
  EXPECT_EQ(MapState(host->Native()), IsUnmapped);
  EXPECT_EQ(pixel(), 0xFF0000u);
  // Freed only after the restore, which takes the root's red from it.
  XFreePixmap(D(), wallpaper);
}

TEST_F(X11Test, ErrorsInsideATrapAreCollectedNotFatal) {
  // XMapWindow has no reply, so its error arrives later. The trap has to wait for it before
  // returning; otherwise the error would go to the usual handler, and Xlib's default one ends the
  // process.
  const int code = x_->TrapErrors([&] { XMapWindow(D(), 0x7FFFFFF); });
  EXPECT_EQ(code, BadWindow);
  EXPECT_EQ(x_->TrapErrors([] {}), 0);
}

// Listeners handed an event may remove themselves and others or add new
// ones: a removed one is not called again (its owner may be gone), a new one
// sees the next event on.
TEST_F(X11Test, ListenersChangedWhileAnEventIsHandedOut) {
  Window w = XCreateSimpleWindow(D(), x_->Root(), 0, 0, 8, 8, 0, 0, 0);
  // The window is never mapped, as delivery depends only on who created it. XSync makes the server
  // handle the request and puts the event in the queue, from which ProcessEvents hands it to the
  // listeners.
  auto send = [&] {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = A("WM_PROTOCOLS");
    e.xclient.format = 32;
    XSendEvent(D(), w, False, NoEventMask, &e);
    XSync(D(), False);
    x_->ProcessEvents();
  };
  std::string calls;
  // Captured by reference, because a listener needs its own id and that is known only once
  // AddListener has returned.
  uint64_t first = 0, second = 0, added = 0;
  first = x_->AddListener([&](const XEvent& e) {
    if (e.type != ClientMessage) return;
    calls += '1';
    x_->RemoveListener(first);
    x_->RemoveListener(second);
    if (added == 0) added = x_->AddListener([&](const XEvent&) { calls += 'n'; });
  });
  second = x_->AddListener([&](const XEvent&) { calls += '2'; });
  send();
  // The first listener removes the second before its turn, and the one it adds is not called for
  // the event being handed out.
  EXPECT_EQ(calls, "1");
  send();
  // The first listener removed itself as well, so only the added one answers the second event.
  EXPECT_EQ(calls, "1n");
  // The listener refers to calls, a local of this test, while x_ lives on until TearDown.
  x_->RemoveListener(added);
  XDestroyWindow(D(), w);
}

// The host window keeps the size its configure events report where the GL
// window surface finds it without asking the server.
TEST_F(X11Test, HostWindowPublishesTheSizeItsConfigureEventsReport) {
  sys::EventLoop loop;
  HostWindowOptions o;
  o.area = Rect{0, 0, 200, 100};
  o.desktop = false;
  auto host = HostWindow::Create(*x_, o);
  ASSERT_TRUE(host);
  host->Attach(loop);
  const Window w = host->Native();
  int width = 0, height = 0;
  // The size given at creation is available before any configure event has been processed here.
  ASSERT_TRUE(sys::x11::FindConfiguredSize(D(), w, &width, &height));
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);
  host->SetArea(Rect{0, 0, 300, 150});
  ASSERT_TRUE(sys::x11::FindConfiguredSize(D(), w, &width, &height));
  EXPECT_EQ(width, 200) << "asked for, not yet done";
  // Sync lets the server carry out the resize and send its event; the published size changes only
  // when ProcessEvents passes that event on. Both steps are needed, in this order.
  x_->Sync();  // the configure event is queued now
  x_->ProcessEvents();
  ASSERT_TRUE(sys::x11::FindConfiguredSize(D(), w, &width, &height));
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 150);
  host.reset();
  // A later window may be given the same id, and a size left behind would then be taken for its
  // own.
  EXPECT_FALSE(sys::x11::FindConfiguredSize(D(), w, &width, &height)) << "forgotten with the window";
}
