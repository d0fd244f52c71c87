// The desktop object: the shell's icon windows looked up on windows kept in
// memory, and its shell-browser answers.
#include <gtest/gtest.h>

#include "platform/sys/shell_windows.h"
#include "player/zq_desktop.h"

namespace {

using player::ShellResult;
using player::ZQ_Desktop;
namespace cls = sys::shellclass;

TEST(ZQDesktop, FindsTheDefViewUnderProgmanFirstThenTheWorkerWWithOne) {
  struct Case {
    const char* what;
    bool progmanView;
    int workerWs;     // top-level WorkerW windows
    int viewInWorker;  // the 1-based WorkerW holding a DefView; 0: none
    int want;          // 0: none; -1: Progman's; n: WorkerW n's
  } cases[] = {
      {"Progman's own", true, 2, 2, -1},
      {"the second WorkerW", false, 2, 2, 2},
      {"the first WorkerW", false, 3, 1, 1},
      {"none anywhere", false, 2, 0, 0},
      {"no shell at all", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    sys::ShellWindowModel shell;
    const sys::ShellWindow progman = shell.Create(cls::Progman);
    sys::ShellWindow expected = 0;
    if (c.progmanView) expected = shell.Create(cls::DefView, progman);
    for (int i = 1; i <= c.workerWs; ++i) {
      const sys::ShellWindow w = shell.Create(cls::WorkerW);
      if (i == c.viewInWorker) {
        const sys::ShellWindow v = shell.Create(cls::DefView, w);
        if (c.want == i) expected = v;
      }
    }
    ZQ_Desktop desktop(shell);
    EXPECT_EQ(desktop.FindShellDefView(), expected) << c.what;
    EXPECT_EQ(c.want == 0, expected == 0) << c.what;
  }
}

TEST(ZQDesktop, CachesWhileTheWindowsLiveAndFindsThemAgainAfterARestart) {
  sys::ShellWindowModel shell;
  sys::ShellWindow worker = shell.Create(cls::WorkerW);
  sys::ShellWindow view = shell.Create(cls::DefView, worker);
  const sys::ShellWindow icons = shell.Create(cls::ListView, view);
  shell.Create(cls::ListView, view);  // not the first
  ZQ_Desktop desktop(shell);
  EXPECT_EQ(desktop.FindShellIconListView(), icons);
  EXPECT_EQ(desktop.FindShellDefView(), view);

  // A Progman view made later is not looked for while the cached one lives.
  const sys::ShellWindow progman = shell.Create(cls::Progman);
  const sys::ShellWindow progmanView = shell.Create(cls::DefView, progman);
  EXPECT_EQ(desktop.FindShellDefView(), view);
  EXPECT_EQ(desktop.FindShellIconListView(), icons);

  // The shell restarts: both are found again.
  shell.Destroy(worker);
  EXPECT_FALSE(shell.IsWindow(icons));
  const sys::ShellWindow newIcons = shell.Create(cls::ListView, progmanView);
  EXPECT_EQ(desktop.FindShellIconListView(), newIcons);
  EXPECT_EQ(desktop.FindShellDefView(), progmanView);

  // A view without a list view gives none.
  shell.Destroy(newIcons);
  EXPECT_EQ(desktop.FindShellIconListView(), 0u);
  EXPECT_FALSE(desktop.IsIconsVisible());
  desktop.ToggleIcons();  // nothing to toggle
}

TEST(ZQDesktop, TogglingFlipsTheShellsOwnVisibilityAndTwiceRestoresIt) {
  sys::ShellWindowModel shell;
  const sys::ShellWindow progman = shell.Create(cls::Progman);
  const sys::ShellWindow icons = shell.Create(cls::ListView, shell.Create(cls::DefView, progman));
  {
    ZQ_Desktop desktop(shell);
    EXPECT_TRUE(desktop.IsIconsVisible());
    desktop.ToggleIcons();
    EXPECT_FALSE(desktop.IsIconsVisible());
    EXPECT_FALSE(shell.IsShown(icons));
    desktop.ToggleIcons();
    EXPECT_TRUE(desktop.IsIconsVisible());
    desktop.ToggleIcons();
  }
  // Hidden icons stay hidden after the object is gone.
  EXPECT_FALSE(shell.IsShown(icons));
  // A hidden parent hides the icons, though their own flag is set.
  shell.Show(icons, true);
  shell.Show(progman, false);
  ZQ_Desktop desktop(shell);
  EXPECT_FALSE(desktop.IsIconsVisible());
}

TEST(ZQDesktop, ShellBrowserAnswers) {
  sys::ShellWindowModel shell;
  ZQ_Desktop d(shell);
  EXPECT_EQ(d.AddRef(), 1);
  EXPECT_EQ(d.Release(), 0);
  EXPECT_EQ(d.Release(), -1);  // never deletes itself
  EXPECT_EQ(d.AddRef(), 0);

  ZQ_Desktop* out = &d;
  EXPECT_EQ(d.QueryInterface(player::ShellInterface::Other, &out), ShellResult::NoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(d.RefCount(), 0);
  for (auto iid : {player::ShellInterface::Unknown, player::ShellInterface::OleWindow,
                   player::ShellInterface::ShellBrowser}) {
    out = nullptr;
    EXPECT_EQ(d.QueryInterface(iid, &out), ShellResult::Ok);
    EXPECT_EQ(out, &d);
  }
  EXPECT_EQ(d.RefCount(), 3);
  EXPECT_EQ(d.QueryInterface(player::ShellInterface::Unknown, nullptr), ShellResult::Pointer);

  sys::ShellWindow w = 99;
  EXPECT_EQ(d.GetWindow(&w), ShellResult::Ok);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(d.GetWindow(nullptr), ShellResult::Pointer);

  w = 99;
  EXPECT_EQ(d.GetControlWindow(2, &w), ShellResult::NotImplemented);
  EXPECT_EQ(d.GetControlWindow(player::kStatusControl, &w), ShellResult::Ok);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(d.GetControlWindow(1, nullptr), ShellResult::Pointer);

  intptr_t result = 7;
  EXPECT_EQ(d.SendControlMsg(2, 0x0400, 1, 2, &result), ShellResult::NotImplemented);
  EXPECT_EQ(d.SendControlMsg(player::kStatusControl, 0x0400, 1, 2, &result), ShellResult::Ok);
  EXPECT_EQ(result, 0);  // no status window: nothing sent
  EXPECT_EQ(d.SendControlMsg(1, 0x0400, 1, 2, nullptr), ShellResult::Pointer);

  player::ShellView* view = reinterpret_cast<player::ShellView*>(&d);
  EXPECT_EQ(d.QueryActiveShellView(&view), ShellResult::Ok);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(d.RefCount(), 3);  // no reference for a null view
  EXPECT_EQ(d.QueryActiveShellView(nullptr), ShellResult::Pointer);

  EXPECT_EQ(d.TranslateAcceleratorSB(), ShellResult::Ok);
  for (ShellResult r : {d.ContextSensitiveHelp(true), d.InsertMenusSB(), d.SetMenuSB(), d.RemoveMenusSB(),
                        d.SetStatusTextSB(), d.EnableModelessSB(true), d.BrowseObject(), d.GetViewStateStream(),
                        d.OnViewWindowActive(), d.SetToolbarItems()})
    EXPECT_EQ(r, ShellResult::NotImplemented);
}

}  // namespace
