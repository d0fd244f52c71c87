/*
 * Puts an indicator with a GTK menu into the desktop's tray and turns the user's choices into
 * command messages on the event loop. CreateTrayIcon first looks for a tray over the session bus
 * or the X display, then stores the picture as a file and hands the bus reference and the file's
 * path to GtkTrayIcon. SetMenu builds the widgets and records the command items by their path;
 * SetChecked finds them through that record, so it does nothing before SetMenu. Notify goes
 * straight to the desktop's notification service and needs no menu.
 */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/event_loop.h"
#include "platform/sys/messages.h"
#include "platform/sys/xdg_paths.h"
#include "platform/text.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/tray_icon.h"

namespace ui {

namespace {

// Serves as both the indicator's id and its icon name. WriteIconFile's driftpane.png has to keep
// the same stem, or the icon name finds no file in the theme folder.
constexpr char kIndicatorId[] = "driftpane";
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";

// The session bus, only when one is configured: GLib would otherwise try to
// start one (and warn when it cannot).
GDBusConnection* SessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return nullptr;
  // Gives a new reference to the process's shared connection, or null on failure; each caller of
  // SessionBus has to release it or pass it on.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // A session bus that goes away loses the tray, not the wallpaper: GLib
  // would end the process.
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

// Asks the bus daemon and blocks for up to 1000 ms. An error or a timeout gives no reply and
// counts as not owned.
bool HasOwner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// The picture as a file of the indicator's own theme folder; "" when it
// cannot be written (the indicator then has no picture).
std::string WriteIconFile(std::span<const uint8_t> png) {
  std::string why = "the program holds no tray picture";
  if (!png.empty()) {
    if (std::optional<std::filesystem::path> dir = sys::PrivateRuntimeDir(&why)) {
      // Written under a temporary name and renamed within the same folder, so a program reading
      // driftpane.png sees the old picture or the whole new one, not a partial write.
      const std::filesystem::path file = *dir / "driftpane.png", temp = *dir / "driftpane.png.tmp";
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
      out.close();
      std::error_code ec;
      // The stream is tested after close, because buffered bytes may fail to reach the file only
      // then; rename runs only if they were written.
      if (out && (std::filesystem::rename(temp, file, ec), !ec)) return file.string();
      std::filesystem::remove(temp, ec);
      why = "cannot write " + file.string();
    }
  }
  std::fprintf(stderr, "driftpane: the tray icon has no picture: %s\n", why.c_str());
  return {};
}

struct MenuEntry {
  GtkWidget* widget = nullptr;
  gulong handler = 0;
};

class GtkTrayIcon final : public TrayIcon {
 public:
  GtkTrayIcon(sys::EventLoop& loop, GDBusConnection* bus, std::string iconFile)
      : loop_(loop), bus_(bus), icon_file_(std::move(iconFile)) {
    indicator_ = app_indicator_new(kIndicatorId, kIndicatorId, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!icon_file_.empty())
      app_indicator_set_icon_theme_path(indicator_, std::filesystem::path(icon_file_).parent_path().c_str());
  }
  ~GtkTrayIcon() override {
    if (indicator_) {
      app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator_);
    }
    if (menu_) gtk_widget_destroy(menu_);
    if (bus_) g_object_unref(bus_);
  }

  void SetTitle(std::string_view title) override {
    app_indicator_set_title(indicator_, std::string(title).c_str());
  }

  void SetMenu(const MenuItem& popup, std::span<const MenuPath> checkItems) override {
    if (menu_) gtk_widget_destroy(menu_);
    // The recorded widgets belong to the menu just destroyed. checks_ has to be filled before
    // Build, which asks IsCheck whether to make a check item.
    entries_.clear();
    checks_.assign(checkItems.begin(), checkItems.end());
    MenuPath path;
    menu_ = Build(popup, path);
    g_object_ref_sink(menu_);
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  }

  // A path that names no command item, or one not listed in SetMenu's checkItems, is ignored.
  void SetChecked(const MenuPath& path, bool checked) override {
    auto it = entries_.find(path);
    if (it == entries_.end() || !GTK_IS_CHECK_MENU_ITEM(it->second.widget)) return;
    // Setting it emits "activate": blocked, so no command goes out.
    g_signal_handler_block(it->second.widget, it->second.handler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second.widget), checked);
    g_signal_handler_unblock(it->second.widget, it->second.handler);
  }

  // The indicator exists from construction on; these two only switch its visibility.
  void Add() override { app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE); }
  void Remove() override { app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE); }

  void PopupAtPointer() override {
    if (!menu_) return;
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    GdkScreen* screen = nullptr;
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    GdkWindow* root = screen ? gdk_screen_get_root_window(screen) : nullptr;
    if (!root) return;
    // Without a trigger event gtk_menu_popup_at_pointer maps nothing. The
    // popup reads only the trigger's device and time (and warns without
    // one): an empty event on the pointer, with no button that would choose
    // an item on its release.
    const GdkRectangle at{x, y, 1, 1};
    GdkEvent* trigger = gdk_event_new(GDK_NOTHING);
    gdk_event_set_device(trigger, pointer);
    gtk_menu_popup_at_rect(GTK_MENU(menu_), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
  }

  void Notify(std::string_view summary, std::string_view body) override {
    if (!bus_) return;
    // Both stay empty: no action buttons and no hints. g_variant_new consumes the builders, so
    // they are not cleared here. The 0 asks for a new notification instead of replacing one, and
    // the -1 leaves its duration to the desktop.
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // No reply is awaited; a desktop without notifications loses the balloon.
    g_dbus_connection_call(bus_, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", "Driftpane", 0u, icon_file_.c_str(), std::string(summary).c_str(),
                                         std::string(body).c_str(), &actions, &hints, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

 private:
  // What an item's "activate" handler needs. The signal connection owns it and deletes it when the
  // handler goes; it points to the loop, which therefore has to outlive the menu.
  struct Activation {
    sys::EventLoop* loop;
    uint16_t id;
  };

  bool IsCheck(const MenuPath& path) const {
    for (const MenuPath& p : checks_)
      if (p == path) return true;
    return false;
  }

  // Calls itself for pop-ups, with path holding the position of the item in hand: pushed before
  // the item and popped after it, so it returns unchanged. Separators count as positions but get
  // no entry. A command, a separator and a pop-up of two commands give the entries {0}, {2, 0} and
  // {2, 1}.
  GtkWidget* Build(const MenuItem& popup, MenuPath& path) {
    GtkWidget* menu = gtk_menu_new();
    for (size_t i = 0; i < popup.items.size(); ++i) {
      const MenuItem& item = popup.items[i];
      path.push_back(int(i));
      const std::string label = plat::ToUtf8(item.text);
      GtkWidget* widget = nullptr;
      if (item.kind == MenuItem::Kind::Separator) {
        widget = gtk_separator_menu_item_new();
      } else if (item.kind == MenuItem::Kind::Popup) {
        widget = gtk_menu_item_new_with_label(label.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), Build(item, path));
      } else {
        widget = IsCheck(path) ? gtk_check_menu_item_new_with_label(label.c_str())
                               : gtk_menu_item_new_with_label(label.c_str());
        auto* a = new Activation{&loop_, item.id};
        const gulong handler = g_signal_connect_data(
            widget, "activate",
            G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
              const auto* a = static_cast<const Activation*>(data);
              a->loop->Post(sys::msg::Command, a->id);
            }),
            a, [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
        entries_[path] = MenuEntry{widget, handler};
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
      path.pop_back();
    }
    gtk_widget_show_all(menu);
    return menu;
  }

  sys::EventLoop& loop_;
  GDBusConnection* bus_;
  std::string icon_file_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<MenuPath> checks_;
  std::map<MenuPath, MenuEntry> entries_;
};

}  // namespace

namespace {

// An XEmbed tray owns the screen's system tray selection.
bool HasXEmbedTray() {
  GdkDisplay* display = gdk_display_get_default();
  // Without a default display, or on one that is not X11, there is no X connection to ask. For
  // screen 0 the name below becomes _NET_SYSTEM_TRAY_S0.
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = gdk_x11_display_get_xdisplay(display);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, name.c_str(), False)) != None;
}

// Without a bus the answer is no, even if an XEmbed tray is there; the watcher is asked first.
bool Available(GDBusConnection* bus) { return bus && (HasOwner(bus, kWatcher) || HasXEmbedTray()); }

}  // namespace

bool IsTrayAvailable() {
  GDBusConnection* bus = SessionBus();
  const bool available = Available(bus);
  if (bus) g_object_unref(bus);
  return available;
}

std::unique_ptr<TrayIcon> CreateTrayIcon(Toolkit& toolkit, std::span<const uint8_t> iconPng, std::string* why) {
  GDBusConnection* bus = SessionBus();
  if (!Available(bus)) {
    if (bus) g_object_unref(bus);
    if (why) *why = "no tray is available";
    return nullptr;
  }
  // The bus reference moves into the icon, whose destructor releases it. A picture that cannot be
  // written does not stop the icon: the path is then empty.
  return std::make_unique<GtkTrayIcon>(toolkit.Loop(), bus, WriteIconFile(iconPng));
}

}  // namespace ui
