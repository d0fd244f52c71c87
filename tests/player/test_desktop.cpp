// The program on an X server (a private Xvfb): the desktop-type host window
// of class "KVXManager" over the monitors, pause and resume from another
// start of the program, closing by signal and by a new instance.
#include <gtest/gtest.h>

#include "tests/common/xvfb.h"
#include "tests/platform/ui/support/tray_desktop.h"
#include "player_test_util.h"
// Xlib after everything else: its macros (None, Bool, Status) break other headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

using namespace std::chrono_literals;
using playertest::TempDir;

namespace {

using XServer = testsupport::XvfbServer;

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server_.Missing()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(server_.Name().empty()) << "Xvfb did not start";
    display_ = XOpenDisplay(server_.Name().c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    for (pid_t p : children_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    if (display_) XCloseDisplay(display_);
  }

  pid_t Start(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {}) {
    pid_t p = playertest::SpawnProgram(args, home_.path(), server_.Name(), env);
    children_.push_back(p);
    return p;
  }
  int Finish(pid_t p) {
    children_.erase(std::remove(children_.begin(), children_.end(), p), children_.end());
    return playertest::WaitProgram(p, 30s);
  }
  playertest::Outcome Control(const std::string& command) {
    return playertest::RunProgram({command}, home_.path(), server_.Name());
  }

  // Top-level windows of class "KVXManager".
  std::vector<Window> HostWindows() {
    std::vector<Window> out;
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned n = 0;
    XSync(display_, False);
    if (!XQueryTree(display_, root, &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
      XClassHint hint{};
      if (XGetClassHint(display_, children[i], &hint)) {
        if (hint.res_class && std::string(hint.res_class) == "KVXManager") out.push_back(children[i]);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
      }
    }
    if (children) XFree(children);
    return out;
  }
  bool Viewable(Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
  }
  // A safety net far above a start's few seconds: under a heavy load the
  // renderer-thread trials before the first frame take many times longer.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + testsupport::TimeLimit(timeout);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return done();
  }
  // The scene is drawn: the window's top middle is not black (the settings
  // dialog, centred, hides the middle, and hidden parts read back black).
  bool Drawn(Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return false;
    XImage* image = XGetImage(display_, w, a.width / 2, a.height / 16, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return (pixel & 0xFFFFFF) != 0;
  }
  // A top-level window with this title that is mapped; 0: none.
  Window ShownNamed(const std::string& title) {
    Window found = 0, root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned n = 0;
    XSync(display_, False);
    if (!XQueryTree(display_, root, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name) {
        if (std::string(name) == title && Viewable(children[i])) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }
  Window WaitForShownHost() {
    Window found = 0;
    WaitFor([&] {
      for (Window w : HostWindows())
        if (Viewable(w)) found = w;
      return found != 0;
    });
    return found;
  }

  XServer server_{"640x400x24", XServer::Use::AlwaysOwn};
  TempDir home_;
  Display* display_ = nullptr;
  std::vector<pid_t> children_;
};

TEST_F(Desktop, HostWindowCoversTheScreenAndFollowsPauseResumeAndSignals) {
  const pid_t p = Start();
  const Window host = WaitForShownHost();
  ASSERT_NE(host, 0u) << playertest::ReadAll(home_.path() / ".stderr");

  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(display_, host, &a));
  EXPECT_EQ(a.width, 640);
  EXPECT_EQ(a.height, 400);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display_, host, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), 0, 4, False,
                               XA_ATOM, &type, &format, &n, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  ASSERT_GE(n, 1u);
  EXPECT_EQ(reinterpret_cast<unsigned long*>(data)[0], XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DESKTOP", False));
  XFree(data);

  EXPECT_EQ(Control("--pause").status, 0);
  EXPECT_TRUE(WaitFor([&] { return !Viewable(host); }));
  EXPECT_EQ(Control("--resume").status, 0);
  EXPECT_TRUE(WaitFor([&] { return Viewable(host); }));

  kill(p, SIGTERM);
  EXPECT_EQ(Finish(p), 0);
  EXPECT_TRUE(HostWindows().empty());
}

TEST_F(Desktop, ASecondStartClosesTheFirst) {
  const pid_t first = Start({"--monitors", "320x400+0+0,320x400+320+0"});
  ASSERT_NE(WaitForShownHost(), 0u) << playertest::ReadAll(home_.path() / ".stderr");
  const pid_t second = Start();
  EXPECT_EQ(Finish(first), 0);
  EXPECT_TRUE(WaitFor([&] { return HostWindows().size() == 1 && Viewable(HostWindows()[0]); }));
  EXPECT_EQ(Control("--close").status, 0);
  EXPECT_EQ(Finish(second), 0);
}

// A scene file that cannot be opened (missing, empty, damaged, a folder):
// the error dialog titled "Driftpane Manager" is the only window shown, no
// host window and no settings dialog; a terminate request while it is up
// still ends the program, with status 1, having said the file's error and
// nothing else.
TEST_F(Desktop, ASceneFileThatCannotBeOpenedShowsOnlyTheErrorDialog) {
  // The titles of the top-level windows that are shown.
  auto shown = [&] {
    std::vector<std::string> titles;
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned n = 0;
    XSync(display_, False);
    if (!XQueryTree(display_, root, &root, &parent, &children, &n)) return titles;
    for (unsigned i = 0; i < n; ++i) {
      if (!Viewable(children[i])) continue;
      char* name = nullptr;
      titles.push_back(XFetchName(display_, children[i], &name) && name ? name : "");
      if (name) XFree(name);
    }
    if (children) XFree(children);
    return titles;
  };
  for (const auto& [name, reason] : playertest::UnopenableSceneFiles(home_.path())) {
    std::filesystem::remove(home_.path() / ".stderr");
    const std::string scene = (home_.path() / name).string();
    const pid_t p = Start({scene});
    EXPECT_TRUE(WaitFor([&] { return ShownNamed("Driftpane Manager") != 0; })) << name;
    // A moment for anything else that would come up with it.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(shown(), std::vector<std::string>{"Driftpane Manager"}) << name;
    kill(p, SIGTERM);
    EXPECT_EQ(Finish(p), 1);
    EXPECT_EQ(playertest::ProgramLines(playertest::ReadAll(home_.path() / ".stderr")),
              "driftpane: cannot open " + scene + ": " + reason + "\nDriftpane Manager: Cannot open file: Wrong file format.\n");
    EXPECT_TRUE(HostWindows().empty()) << name;
  }
}

// Sound: without a device the program plays silent and says so once; on
// OpenAL Soft's null output it plays the embedded music, whose file lives in
// the private audio folder until the program ends.
TEST_F(Desktop, PlaysWithoutASoundDeviceAndWithTheEmbeddedMusic) {
  const std::filesystem::path tmp = home_.path() / "tmp";
  std::filesystem::create_directories(tmp);
  const std::string noDevice = "driftpane: no sound device (";
  auto audioFolders = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(tmp))
      if (e.path().filename().string().starts_with("driftpane-audio-")) found.push_back(e.path());
    return found;
  };
  {
    const pid_t p = Start({}, {"ALSOFT_DRIVERS=bogus", "TMPDIR=" + tmp.string()});
    const Window host = WaitForShownHost();
    ASSERT_NE(host, 0u) << playertest::ReadAll(home_.path() / ".stderr");
    EXPECT_TRUE(WaitFor([&] { return Drawn(host); }));
    EXPECT_TRUE(audioFolders().empty());
    kill(p, SIGTERM);
    EXPECT_EQ(Finish(p), 0);
    const std::string err = playertest::ReadAll(home_.path() / ".stderr");
    const size_t at = err.find(noDevice);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(noDevice, at + 1), std::string::npos) << "once: " << err;
    EXPECT_NE(err.find("; playing without sound\n", at), std::string::npos) << err;
    EXPECT_TRUE(audioFolders().empty());
  }
  std::filesystem::remove(home_.path() / ".stderr");
  {
    const pid_t p = Start({}, {"ALSOFT_DRIVERS=null", "TMPDIR=" + tmp.string()});
    ASSERT_NE(WaitForShownHost(), 0u) << playertest::ReadAll(home_.path() / ".stderr");
    std::filesystem::path music;
    EXPECT_TRUE(WaitFor([&] {
      for (const auto& f : audioFolders())
        if (std::filesystem::exists(f / "1-underwater_ambience.mp3")) music = f / "1-underwater_ambience.mp3";
      return !music.empty();
    }));
    EXPECT_GT(std::filesystem::file_size(music), 50000u);
    kill(p, SIGTERM);
    EXPECT_EQ(Finish(p), 0);
    const std::string err = playertest::ReadAll(home_.path() / ".stderr");
    EXPECT_EQ(err.find(noDevice), std::string::npos) << err;
    EXPECT_TRUE(audioFolders().empty()) << "the folder goes at the end";
  }
}

}  // namespace

// A fresh profile: the settings key is written at start and the settings
// dialog is shown. Without a tray (none runs here) "Show dialog" 0 still
// shows it, and says once how to open it again.
TEST_F(Desktop, TheSettingsDialogShowsAtStartAndWithoutATrayAlsoWhenTurnedOff) {
  const std::filesystem::path file = home_.path() / "config" / "driftpane" / "settings.reg";
  {
    const pid_t p = Start();
    ASSERT_NE(WaitForShownHost(), 0u) << playertest::ReadAll(home_.path() / ".stderr");
    EXPECT_TRUE(WaitFor([&] { return ShownNamed("Settings") != 0; })) << playertest::ReadAll(home_.path() / ".stderr");
    kill(p, SIGTERM);
    EXPECT_EQ(Finish(p), 0);
    EXPECT_EQ(ShownNamed("Settings"), 0u);
  }
  const std::string written = playertest::ReadAll(file);
  EXPECT_NE(written.find("[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]"), std::string::npos) << written;
  playertest::WriteAll(file, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\"Show dialog\"=dword:00000000\n\n");
  {
    // The log holds every start's lines: this start's follow these.
    const size_t before = playertest::ReadAll(home_.path() / ".stderr").size();
    const pid_t p = Start();
    const Window host = WaitForShownHost();
    ASSERT_NE(host, 0u) << playertest::ReadAll(home_.path() / ".stderr");
    EXPECT_TRUE(WaitFor([&] { return ShownNamed("Settings") != 0; })) << playertest::ReadAll(home_.path() / ".stderr");
    EXPECT_TRUE(WaitFor([&] { return Drawn(host); }));
    kill(p, SIGTERM);
    EXPECT_EQ(Finish(p), 0);
    const std::string err = playertest::ReadAll(home_.path() / ".stderr").substr(before);
    const std::string line = "driftpane: no tray is available; driftpane --settings opens the settings dialog\n";
    const size_t said = err.find(line);
    EXPECT_NE(said, std::string::npos) << err;
    EXPECT_EQ(err.find(line, said + 1), std::string::npos) << err;
  }
}

// With a tray (a watcher and a notification server on a private session
// bus): "Show dialog" 0 keeps the dialog hidden and says nothing of a tray,
// "driftpane --settings" maps the dialog, and Exit from the tray's menu ends
// the program with status 0 and the host window gone.
TEST_F(Desktop, WithATrayTheSettingsCommandShowsTheDialogAndExitFromTheMenuEndsTheProgram) {
  traytest::TrayDesktop desk;
  if (desk.Address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  ASSERT_TRUE(desk.Running()) << "the tray watcher did not start";
  std::filesystem::create_directories(home_.path() / "config" / "driftpane");
  playertest::WriteAll(home_.path() / "config" / "driftpane" / "settings.reg",
                       "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\"Show dialog\"=dword:00000000\n\n");
  const pid_t p = Start({}, {"DBUS_SESSION_BUS_ADDRESS=" + desk.Address()});
  ASSERT_NE(WaitForShownHost(), 0u) << playertest::ReadAll(home_.path() / ".stderr");
  const auto limit = testsupport::TimeLimit(60s);
  ASSERT_TRUE(desk.WaitFor([&] { return !desk.Items().empty() && !desk.Notifications().empty(); }, limit))
      << playertest::ReadAll(home_.path() / ".stderr");
  const traytest::Item item = desk.Items().back();
  EXPECT_EQ(ShownNamed("Settings"), 0u);

  EXPECT_EQ(Control("--settings").status, 0);
  EXPECT_TRUE(WaitFor([&] { return ShownNamed("Settings") != 0; })) << playertest::ReadAll(home_.path() / ".stderr");

  auto answer = [&](std::shared_ptr<const traytest::Reply> reply) {
    EXPECT_TRUE(desk.WaitFor([&] { return reply->Done(); }, limit));
    EXPECT_TRUE(reply->Ok()) << reply->Error();
    return reply;
  };
  const std::string menuPath = answer(desk.Property(item, "Menu"))->Text();
  const traytest::MenuEntry menu = answer(desk.Layout(item, menuPath))->Menu();
  const traytest::MenuEntry* exit = menu.Find("Exit");
  ASSERT_NE(exit, nullptr);
  // Exit ends the program and its bus connection with it: whether the
  // click's reply leaves first is a race of the bus library's writer.
  const auto clicked = desk.Event(item, menuPath, exit->id, "clicked");
  EXPECT_TRUE(desk.WaitFor([&] { return clicked->Done(); }, limit));
  EXPECT_TRUE(clicked->Ok() || clicked->Error().find("NoReply") != std::string::npos) << clicked->Error();
  EXPECT_EQ(Finish(p), 0);
  for (Window w : HostWindows()) EXPECT_FALSE(Viewable(w));
  EXPECT_EQ(ShownNamed("Settings"), 0u);
  const std::string err = playertest::ReadAll(home_.path() / ".stderr");
  EXPECT_EQ(err.find("no tray is available"), std::string::npos) << err;
}
