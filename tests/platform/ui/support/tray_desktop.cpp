/*
 * Plays the desktop's side of the tray protocol for tests, on a private D-Bus daemon of its own. A
 * dedicated thread owns the bus connection and its main context, answers the watcher and, if asked
 * for, the notification service, and records what arrives. Property, Layout and Event post a call
 * to that thread and at once return a Reply, which is filled in later. Each record or answer ends
 * in Changed(), which wakes WaitFor and the OnChange callback. The recorded lists are guarded by
 * mutex_, each Reply by its own mutex. The menu helpers at the end work on this process's own GTK
 * menus instead.
 */
#include "tests/platform/ui/support/tray_desktop.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Xlib after the rest: its macros (None, Status) break other headers.
#include <X11/Xlib.h>

#include <algorithm>
#include <future>
#include <utility>

// POSIX leaves this declaration to the program; it hands the daemon this process's environment.
extern char** environ;

namespace traytest {

// Searches depth first, each child before its own children, and returns the first match; this
// entry's own label is not tested. The pointer leads into this tree, so it is good only as long as
// the tree is.
const MenuEntry* MenuEntry::Find(const std::string& wanted) const {
  for (const MenuEntry& c : children) {
    if (c.label == wanted) return &c;
    if (const MenuEntry* below = c.Find(wanted)) return below;
  }
  return nullptr;
}

// done_ is set last, under the same lock as the result, so once this returns true the other
// getters give final values.
bool Reply::Done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}
bool Reply::Ok() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ok_;
}
std::string Reply::Error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}
std::string Reply::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}
// The lock ends with the return while the reference lives on, so read the menu only after Done()
// is true; nothing here writes it after that.
const MenuEntry& Reply::Menu() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return menu_;
}

namespace {

// GDBus checks incoming calls against this description before it runs a handler, so the format
// strings in OnWatcherCall must agree with the argument types given here.
constexpr char kWatcherXml[] = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

// Notify's inputs read (susssasa{sv}i) in order, the tuple that OnNotificationsCall unpacks;
// change the two together.
constexpr char kNotificationsXml[] = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// A null value or one of another type gives an empty string, so a caller can't tell it from a
// property that is really empty.
std::string String(GVariant* v) {
  return v && (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH))
             ? g_variant_get_string(v, nullptr)
             : std::string();
}

// One (ia{sv}av) of a layout.
MenuEntry ParseEntry(GVariant* node) {
  MenuEntry e;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  // The @ formats hand out new references to the properties and the children, released at the end
  // of this function.
  g_variant_get(node, "(i@a{sv}@av)", &e.id, &props, &children);
  GVariantDict dict;
  g_variant_dict_init(&dict, props);
  const gchar* s = nullptr;
  // A lookup fails when the key is absent or has another type, and the entry then keeps its
  // default. The &s form only borrows the text, so it is copied into the entry at once.
  if (g_variant_dict_lookup(&dict, "label", "&s", &s)) e.label = s;
  if (g_variant_dict_lookup(&dict, "type", "&s", &s)) e.type = s;
  if (g_variant_dict_lookup(&dict, "toggle-type", "&s", &s)) e.toggleType = s;
  gint32 state = 0;
  if (g_variant_dict_lookup(&dict, "toggle-state", "i", &state)) e.toggleState = state;
  g_variant_dict_clear(&dict);
  GVariantIter it;
  g_variant_iter_init(&it, children);
  // Each child comes wrapped in a variant of its own: the box and its content are separate
  // references, and both must be dropped. The recursion follows the layout to its full depth.
  while (GVariant* boxed = g_variant_iter_next_value(&it)) {
    GVariant* child = g_variant_get_variant(boxed);
    e.children.push_back(ParseEntry(child));
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(props);
  g_variant_unref(children);
  return e;
}

}  // namespace

// The desktop thread's state. The constructor creates it and sets owner before the thread starts;
// the thread fills in the GLib objects and releases them before it ends. lastId needs no lock
// because only handlers on that thread touch it.
struct TrayDesktop::Host {
  TrayDesktop* owner = nullptr;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* watcher = nullptr;
  GDBusNodeInfo* notifications = nullptr;
  guint32 lastId = 0;

  // A query's answer, finished by `finish` on the desktop's thread.
  struct Call {
    Host* host;
    // Shared with the caller, so the answer has somewhere to go even if the caller has dropped its
    // pointer.
    std::shared_ptr<Reply> reply;
    // Runs with the reply's mutex held: it may write the fields directly but must not call the
    // reply's locking getters, which would deadlock.
    std::function<void(GVariant*, Reply&)> finish;
  };

  // Flag 4 asks the bus not to queue the request, and result 1 means this connection is now the
  // primary owner. A name already taken therefore counts as failure at once instead of being
  // waited for.
  static bool Own(GDBusConnection* bus, const char* name) {
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                              "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!r) return false;
    guint32 result = 0;
    g_variant_get(r, "(u)", &result);
    g_variant_unref(r);
    return result == 1;
  }

  static void OnWatcherCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                            GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* host = static_cast<Host*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      // A path names an object of the caller; a bus name its default path.
      Item item = service[0] == '/' ? Item{sender, service} : Item{service, "/StatusNotifierItem"};
      {
        // The lock must be gone before Changed(), since the callback run there may call Items(),
        // which takes the same mutex.
        std::lock_guard<std::mutex> lock(host->owner->mutex_);
        host->owner->items_.push_back(std::move(item));
      }
      host->owner->Changed();
    }
    // Both methods get an empty reply. For an item it goes out after the entry is stored, so once
    // the item's call returns, Items() already lists it.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* OnWatcherProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                     GError**, gpointer data) {
    auto* host = static_cast<Host*>(data);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    // What is left is the list of items, each as bus name and path run together: ":1.5" with
    // "/StatusNotifierItem" reads ":1.5/StatusNotifierItem".
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    std::lock_guard<std::mutex> lock(host->owner->mutex_);
    for (const Item& i : host->owner->items_) g_variant_builder_add(&b, "s", (i.bus + i.path).c_str());
    return g_variant_builder_end(&b);
  }

  static void OnNotificationsCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                  GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* host = static_cast<Host*>(data);
    if (g_strcmp0(method, "Notify") == 0) {
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      gint32 timeout = 0;
      // The null places skip the actions and hints. The strings are borrowed from params and
      // copied when the Notification is built.
      g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr, nullptr,
                    &timeout);
      {
        std::lock_guard<std::mutex> lock(host->owner->mutex_);
        host->owner->notifications_.push_back(Notification{app, icon, summary, body, timeout});
      }
      // Ids start at 1, as 0 is not a valid notification id. The value of replaces is not used:
      // each Notify adds an entry and gets a new id.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++host->lastId));
      host->owner->Changed();
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
      // An empty list: no optional features such as actions or markup are announced.
      const gchar* none[] = {nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", none));
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "test", "1", "1.2"));
    } else {
      // CloseNotification is acknowledged and leaves the recorded list as it is.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  // On the desktop's thread: a call whose answer `finish` reads.
  void Start(const std::string& bus, const std::string& path, const char* iface, const char* method, GVariant* params,
             std::shared_ptr<Reply> reply, std::function<void(GVariant*, Reply&)> finish) {
    // Ownership passes through the callback's data pointer; the callback takes it back into a
    // unique_ptr, so the call is freed on success and on failure.
    auto* call = new Call{this, std::move(reply), std::move(finish)};
    // GDBus delivers the answer to the thread-default context of the thread that makes the call,
    // which is why Start has to run on the desktop's thread. After ten seconds without an answer
    // the callback gets an error, so the reply is still finished.
    g_dbus_connection_call(
        this->bus, bus.c_str(), path.c_str(), iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          GError* error = nullptr;
          GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          {
            // The scope closes before Changed(), because a woken caller will ask this reply
            // whether it is done.
            std::lock_guard<std::mutex> lock(call->reply->mutex_);
            if (value) {
              call->reply->ok_ = true;
              call->finish(value, *call->reply);
              g_variant_unref(value);
            } else {
              call->reply->error_ = error ? error->message : "no answer";
            }
            // Set for an error as well: Done() means answered or failed, and Ok() tells which.
            call->reply->done_ = true;
          }
          if (error) g_error_free(error);
          call->host->owner->Changed();
        },
        call);
  }
};

TrayDesktop::TrayDesktop(bool notifications) {
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the daemon; the copy that dup2 makes as its standard
  // output does not carry the flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  char a0[] = "dbus-daemon", a1[] = "--session", a2[] = "--nofork", a3[] = "--print-address=1";
  char* argv[] = {a0, a1, a2, a3, nullptr};
  pid_t pid = -1;
  // pid_ is set only if the spawn worked; the read loop and the destructor both go by it.
  if (posix_spawnp(&pid, "dbus-daemon", &fa, nullptr, argv, environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end has to go first, or a daemon that dies without printing would leave the
  // read below waiting for an end of file that never comes.
  close(fds[1]);
  // The daemon prints its address as one line and keeps running, so reading stops at the newline.
  // One byte at a time is enough for a single short line.
  char c;
  while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
  close(fds[0]);
  // Without an address no thread is started; the destructor still stops the daemon if there is
  // one.
  if (address_.empty()) return;

  host_ = std::make_unique<Host>();
  host_->owner = this;
  // The thread uses this promise by reference, and the constructor stays in ready.get() below
  // until a result has been set.
  std::promise<bool> started;
  std::future<bool> ready = started.get_future();
  thread_ = std::thread([this, notifications, &started] {
    Host& h = *host_;
    h.context = g_main_context_new();
    // Has to come before the connection is made and the objects are registered: GDBus sends their
    // callbacks to the context that is the thread's default at that time.
    g_main_context_push_thread_default(h.context);
    h.loop = g_main_loop_new(h.context, FALSE);
    h.bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = h.bus != nullptr;
    if (ok) {
      // With exit-on-close set, losing the bus would end the whole test process.
      g_dbus_connection_set_exit_on_close(h.bus, FALSE);
      h.watcher = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
      static const GDBusInterfaceVTable watcherTable = {Host::OnWatcherCall, Host::OnWatcherProperty, nullptr, {}};
      // The object is registered before the name is claimed, so a client that sees the name appear
      // finds the watcher already answering.
      ok = g_dbus_connection_register_object(h.bus, "/StatusNotifierWatcher", h.watcher->interfaces[0], &watcherTable,
                                             &h, nullptr, nullptr) != 0 &&
           Host::Own(h.bus, "org.kde.StatusNotifierWatcher");
      if (ok && notifications) {
        h.notifications = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
        static const GDBusInterfaceVTable notifyTable = {Host::OnNotificationsCall, nullptr, nullptr, {}};
        ok = g_dbus_connection_register_object(h.bus, "/org/freedesktop/Notifications", h.notifications->interfaces[0],
                                               &notifyTable, &h, nullptr, nullptr) != 0 &&
             Host::Own(h.bus, "org.freedesktop.Notifications");
      }
    }
    // Given before the loop runs, so the constructor may return first. Work posted in between
    // waits in the context until the loop picks it up.
    started.set_value(ok);
    if (ok) g_main_loop_run(h.loop);
    if (h.bus) {
      // Also reached when startup failed, hence the null checks. The connection goes while its
      // context still exists, as closing it can leave callbacks queued there.
      g_dbus_connection_close_sync(h.bus, nullptr, nullptr);
      g_object_unref(h.bus);
    }
    if (h.watcher) g_dbus_node_info_unref(h.watcher);
    if (h.notifications) g_dbus_node_info_unref(h.notifications);
    g_main_loop_unref(h.loop);
    g_main_context_pop_thread_default(h.context);
    // What the connection still had queued goes before the context.
    while (g_main_context_iteration(h.context, FALSE)) {
    }
    g_main_context_unref(h.context);
  });
  // Blocks until startup has succeeded or failed. The query methods look at running_ before they
  // post anything.
  running_ = ready.get();
}

TrayDesktop::~TrayDesktop() {
  if (thread_.joinable()) {
    if (running_) {
      // The quit is posted as a source and so runs inside the loop. Called directly, it could come
      // before g_main_loop_run and be lost, and the join would then hang.
      g_main_context_invoke(
          host_->context,
          [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<Host*>(data)->loop);
            return G_SOURCE_REMOVE;
          },
          host_.get());
    }
    // Joined before the daemon is stopped, so the connection closes while the bus is still there,
    // and before host_ is destroyed, which the thread uses to its end.
    thread_.join();
  }
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Collects the exit status, so no zombie process is left behind.
    waitpid(pid_, nullptr, 0);
  }
}

void TrayDesktop::OnChange(std::function<void()> wake) {
  // Waits for a wake under way: what it wakes may go once this returns.
  std::lock_guard<std::mutex> lock(wake_mutex_);
  // An empty function switches the callback off. The callback must not call OnChange itself, since
  // Changed() holds wake_mutex_ while it runs.
  wake_ = std::move(wake);
}

// Runs on the desktop's thread, so the callback does too. Callers must not hold mutex_ or a
// reply's mutex, which the callback may want.
void TrayDesktop::Changed() {
  changed_.notify_all();
  std::lock_guard<std::mutex> lock(wake_mutex_);
  if (wake_) wake_();
}

bool TrayDesktop::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // done() is called with no lock held, so it may use Items() or a Reply's getters. A change that
  // falls between this check and the wait below is noticed on the next round, at most about 50 ms
  // later.
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    // One last look, as the condition may have come true since the check above. With a limit of
    // 120 ms and no wakes, the rounds end near 50, 100 and 120 ms.
    if (now >= deadline) return done();
    // Woken by every change here; a condition on another process alone is
    // looked at again now and then.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
  }
  return true;
}

// Returns a copy, so the caller can go through it while the desktop's thread adds more.
std::vector<Item> TrayDesktop::Items() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_;
}

std::vector<Notification> TrayDesktop::Notifications() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notifications_;
}

namespace {

// GLib callbacks carry a single pointer, so the function travels in this heap object.
struct Invocation {
  std::function<void()> run;
};

void RunOn(GMainContext* context, std::function<void()> run) {
  // G_SOURCE_REMOVE makes it run once. The last argument frees the Invocation when the source
  // goes, even if it never ran.
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<Invocation*>(data)->run();
        return G_SOURCE_REMOVE;
      },
      new Invocation{std::move(run)}, [](gpointer data) { delete static_cast<Invocation*>(data); });
}

}  // namespace

std::shared_ptr<const Reply> TrayDesktop::Property(const Item& item, const std::string& name) {
  auto reply = std::make_shared<Reply>();
  // On a desktop that isn't running this reply is never done, so a WaitFor on it uses up its whole
  // limit.
  if (!running_) return reply;
  // Captures copies, because the lambda usually runs after this method has returned.
  RunOn(host_->context, [h = host_.get(), item, name, reply] {
    h->Start(item.bus, item.path, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()), reply, [](GVariant* v, Reply& r) {
               GVariant* inner = nullptr;
               // Get wraps the value in a variant. A property that is not a string leaves the text
               // empty, though the reply still counts as Ok.
               g_variant_get(v, "(v)", &inner);
               r.text_ = String(inner);
               g_variant_unref(inner);
             });
  });
  return reply;
}

std::shared_ptr<const Reply> TrayDesktop::Layout(const Item& item, const std::string& menuPath) {
  auto reply = std::make_shared<Reply>();
  if (!running_) return reply;
  RunOn(host_->context, [h = host_.get(), item, menuPath, reply] {
    const gchar* all[] = {nullptr};
    // Asks from the root entry 0, with depth -1 for all levels and an empty name list for all
    // properties, so ParseEntry gets the full tree.
    h->Start(item.bus, menuPath, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, all), reply,
             [](GVariant* v, Reply& r) {
               guint32 revision = 0;
               GVariant* root = nullptr;
               // The revision is read only to get past it; the @ form gives a reference to the
               // root, released after parsing.
               g_variant_get(v, "(u@(ia{sv}av))", &revision, &root);
               r.menu_ = ParseEntry(root);
               g_variant_unref(root);
             });
  });
  return reply;
}

std::shared_ptr<const Reply> TrayDesktop::Event(const Item& item, const std::string& menuPath, int32_t id,
                                                const std::string& event) {
  auto reply = std::make_shared<Reply>();
  if (!running_) return reply;
  RunOn(host_->context, [h = host_.get(), item, menuPath, id, event, reply] {
    // Sends integer 0 as the event's data and 0 as its timestamp. The answer carries nothing to
    // read, so the finish function is empty and only Ok() and Error() tell the outcome.
    h->Start(item.bus, menuPath, "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", id, event.c_str(), g_variant_new_int32(0), 0u), reply, [](GVariant*, Reply&) {});
  });
  return reply;
}

namespace {

std::vector<GtkWidget*> MappedMenus() {
  std::vector<GtkWidget*> found;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    // GTK puts a popup menu inside a toplevel window of its own, so menus are found as the child
    // of a toplevel, and that window's mapping tells whether the menu is showing.
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found.push_back(child);
  }
  // Frees the list alone; the widgets still belong to GTK, and the returned pointers hold no
  // reference.
  g_list_free(tops);
  return found;
}

}  // namespace

bool DisplayOpens(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (display) XCloseDisplay(display);
  // The pointer is only compared here, not used, as the display is closed by now.
  return display != nullptr;
}

bool AMenuIsMapped() { return !MappedMenus().empty(); }

void CloseMenus() {
  // MappedMenus() returns a finished list, so closing a menu can't disturb the walk. Afterwards
  // the default context is run until nothing is pending, so that the events of the closing are
  // handled before this returns.
  for (GtkWidget* menu : MappedMenus()) gtk_menu_popdown(GTK_MENU(menu));
  // A round trip: a popup asked for at once after this would sometimes map
  // nothing (its pointer grab fails).
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace traytest
