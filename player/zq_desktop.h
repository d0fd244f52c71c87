#pragma once
// ZQ_Desktop: the desktop object of the program. It finds the shell's icon
// windows (the icon list view inside "SHELLDLL_DefView"), tells whether the
// icons are visible and shows or hides them; the visibility is the shell's
// own and outlives the program. It also answers the shell-browser
// operations, though nothing hands it to a shell.
#include <cstdint>

#include "platform/sys/shell_windows.h"

namespace player {

// What a shell-browser operation returns.
enum class ShellResult {
  Ok,
  NotImplemented,
  NoInterface,
  Pointer,  // a null output
};

// The interfaces a caller may ask for.
enum class ShellInterface { Unknown, OleWindow, ShellBrowser, Other };

// A shell view; none is ever held here.
class ShellView;

// The control window id of the status bar, the only one answered.
inline constexpr uint32_t kStatusControl = 1;

class ZQ_Desktop {
 public:
  explicit ZQ_Desktop(sys::ShellWindows& shell) : shell_(shell) {}
  ZQ_Desktop(const ZQ_Desktop&) = delete;
  ZQ_Desktop& operator=(const ZQ_Desktop&) = delete;

  // --- the shell-browser operations ---
  // out := this with a reference added for the three interfaces it has.
  ShellResult QueryInterface(ShellInterface iid, ZQ_Desktop** out);
  // The new count. The object is never deleted here: its owner deletes it.
  int32_t AddRef();
  int32_t Release();
  ShellResult GetWindow(sys::ShellWindow* out);
  ShellResult ContextSensitiveHelp(bool enterMode);
  ShellResult InsertMenusSB();
  ShellResult SetMenuSB();
  ShellResult RemoveMenusSB();
  ShellResult SetStatusTextSB();
  ShellResult EnableModelessSB(bool enable);
  ShellResult TranslateAcceleratorSB();
  ShellResult BrowseObject();
  ShellResult GetViewStateStream();
  ShellResult GetControlWindow(uint32_t id, sys::ShellWindow* out);
  // The status bar has no window here, so nothing is sent: result 0.
  ShellResult SendControlMsg(uint32_t id, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t* result);
  // No view is held: out := null, without a reference.
  ShellResult QueryActiveShellView(ShellView** out);
  ShellResult OnViewWindowActive();
  ShellResult SetToolbarItems();
  int32_t RefCount() const { return ref_count_; }

  // --- the icons ---
  bool IsIconsVisible();
  void ToggleIcons();
  // Cached while they are windows; found again once they are gone.
  sys::ShellWindow FindShellDefView();
  sys::ShellWindow FindShellIconListView();

 private:
  sys::ShellWindows& shell_;
  int32_t ref_count_ = 0;
  // The object's own window and views: never set in this program.
  ShellView* view_ = nullptr;
  sys::ShellWindow window_ = 0;
  sys::ShellWindow def_view_ = 0;
  sys::ShellWindow list_view_ = 0;
};

}  // namespace player
