#pragma once
// The desktop shell's windows as the icon code looks them up: top-level
// windows by class ("Progman", "WorkerW"), children by class
// ("SHELLDLL_DefView", "SysListView32"), whether one still exists, whether
// it is visible, showing and hiding it. ShellWindowModel keeps such windows
// in memory; X11ShellWindows (x11_desktop.h) shows the X11 desktop through
// one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// A shell window; 0 is none. Handles are never reused.
using ShellWindow = uint64_t;

namespace shellclass {
inline constexpr std::string_view Progman = "Progman";
inline constexpr std::string_view WorkerW = "WorkerW";
inline constexpr std::string_view DefView = "SHELLDLL_DefView";
inline constexpr std::string_view ListView = "SysListView32";
}  // namespace shellclass

class ShellWindows {
 public:
  virtual ~ShellWindows() = default;
  // The first top-level window of the class after `after` in z-order (0:
  // from the top); 0 when there is none.
  virtual ShellWindow NextTopLevel(ShellWindow after, std::string_view cls) = 0;
  // The first child of `parent` of the class; 0 when there is none.
  virtual ShellWindow FindChild(ShellWindow parent, std::string_view cls) = 0;
  virtual bool IsWindow(ShellWindow w) = 0;
  // Visible when it and every window above it are shown.
  virtual bool IsVisible(ShellWindow w) = 0;
  virtual void Show(ShellWindow w, bool visible) = 0;

  ShellWindow FindTopLevel(std::string_view cls) { return NextTopLevel(0, cls); }
};

class ShellWindowModel final : public ShellWindows {
 public:
  // A new window, the last top-level window or the last child of `parent`
  // (which must exist; 0 otherwise).
  ShellWindow Create(std::string_view cls, ShellWindow parent = 0, bool visible = true);
  // Destroys the window and its children.
  void Destroy(ShellWindow w);

  ShellWindow NextTopLevel(ShellWindow after, std::string_view cls) override;
  ShellWindow FindChild(ShellWindow parent, std::string_view cls) override;
  bool IsWindow(ShellWindow w) override;
  bool IsVisible(ShellWindow w) override;
  void Show(ShellWindow w, bool visible) override;
  // Its own flag, whatever its parents are.
  bool IsShown(ShellWindow w) const;

 private:
  struct Entry {
    ShellWindow handle;
    ShellWindow parent;
    std::string cls;
    bool shown;
  };
  const Entry* Find(ShellWindow w) const;

  // In creation order, which is the z-order among siblings.
  std::vector<Entry> windows_;
  ShellWindow next_ = 1;
};

}  // namespace sys
