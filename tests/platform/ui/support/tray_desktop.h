#pragma once
// A desktop's side of the tray, for tests: a private session bus (a
// dbus-daemon of its own) with a StatusNotifierWatcher that takes items in
// and a notification server that keeps what it is sent. It runs on a thread
// of its own, so a program under test (in this process or another) serves
// its side meanwhile. Queries of an item are asynchronous for the same
// reason: an item of this process answers only while its loop runs.
//
// Plain header: the tests that use it see no GLib.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace traytest {

// An item as the watcher took it in: its connection and object path.
struct Item {
  std::string bus, path;
};

struct Notification {
  std::string app, icon, summary, body;
  int32_t timeout = 0;
};

// One entry of an exported menu (com.canonical.dbusmenu's layout).
struct MenuEntry {
  int32_t id = 0;
  std::string label, type, toggleType;
  int32_t toggleState = -1;  // -1: none given
  std::vector<MenuEntry> children;
  // The first entry below this one (at any depth) with this label.
  const MenuEntry* Find(const std::string& label) const;
};

// The answer to a query; complete once Done().
class Reply {
 public:
  bool Done() const;
  bool Ok() const;
  std::string Error() const;
  // A property's value (string and object path properties).
  std::string Text() const;
  const MenuEntry& Menu() const;

 private:
  friend class TrayDesktop;
  mutable std::mutex mutex_;
  bool done_ = false, ok_ = false;
  std::string error_, text_;
  MenuEntry menu_;
};

class TrayDesktop {
 public:
  // `notifications`: whether the notification server runs.
  explicit TrayDesktop(bool notifications = true);
  ~TrayDesktop();
  TrayDesktop(const TrayDesktop&) = delete;
  TrayDesktop& operator=(const TrayDesktop&) = delete;

  // Empty when dbus-daemon is not installed or did not start.
  const std::string& Address() const { return address_; }
  bool Running() const { return running_; }

  // Called on the desktop's thread after every change (an item taken in, a
  // notification, a reply): a test serving its own loop wakes it here.
  void OnChange(std::function<void()> wake);
  // Waits (for another process) until `done` or the limit; true when done.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

  std::vector<Item> Items() const;
  std::vector<Notification> Notifications() const;

  // An item's property (org.kde.StatusNotifierItem).
  std::shared_ptr<const Reply> Property(const Item& item, const std::string& name);
  // The item's whole menu, from GetLayout on the menu's object path.
  std::shared_ptr<const Reply> Layout(const Item& item, const std::string& menuPath);
  // A menu event ("clicked") on entry `id`.
  std::shared_ptr<const Reply> Event(const Item& item, const std::string& menuPath, int32_t id,
                                     const std::string& event);

 private:
  struct Host;
  void Changed();

  int pid_ = -1;
  std::string address_;
  bool running_ = false;
  std::unique_ptr<Host> host_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::mutex wake_mutex_;
  std::function<void()> wake_;
  std::vector<Item> items_;
  std::vector<Notification> notifications_;
};

// Whether an X client can open this display now.
bool DisplayOpens(const std::string& name);

// The toolkit's menus on this process's screen (the caller's thread must be
// the toolkit's): whether one is mapped, and closing them all.
bool AMenuIsMapped();
void CloseMenus();

}  // namespace traytest
