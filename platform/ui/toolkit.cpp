/*
 * Runs GTK inside the program's own event loop. Open initialises GTK, claims the single open slot
 * and acquires GLib's main context; the new Toolkit then registers a Source for it, whose Prepare
 * comes before a wait of the loop and whose Dispatch comes after. The destructor undoes these
 * claims in reverse order.
 */
#include "platform/ui/toolkit.h"

#include <gtk/gtk.h>

#include <atomic>
#include <vector>

#include "platform/sys/event_loop.h"
#include "platform/sys/poll_source.h"

namespace ui {

namespace {
std::atomic<bool> g_open{false};
}

// GLib's default main context as a poll source of the event loop: one
// prepare, query, check and dispatch per wait of the loop, as GLib's own
// iteration does it.
class Toolkit::Source final : public sys::PollSource {
 public:
  explicit Source(GMainContext* context) : context_(context), fds_(8) {}
  ~Source() override { g_main_context_release(context_); }

  int Prepare(std::vector<sys::PollFd>& out) override {
    gint priority = 0;
    const bool ready = g_main_context_prepare(context_, &priority);
    gint timeout = -1;
    gint n = 0;
    // The query returns how many descriptors it needs: with 8 slots and 11 needed, the array grows
    // to 11 and the query runs again.
    while ((n = g_main_context_query(context_, priority, &timeout, fds_.data(), gint(fds_.size()))) >
           gint(fds_.size()))
      fds_.resize(size_t(n));
    priority_ = priority;
    count_ = n;
    prepared_ = true;
    for (gint i = 0; i < n; ++i) out.push_back(sys::PollFd{fds_[size_t(i)].fd, short(fds_[size_t(i)].events), 0});
    return ready ? 0 : timeout;
  }

  void Dispatch(std::span<const sys::PollFd> fds) override {
    if (!prepared_) return;
    // Cleared before dispatching: a GTK callback may run the loop again, which then starts from a
    // Prepare of its own.
    prepared_ = false;
    // Matches by position, so the loop has to hand back the descriptors in the order Prepare added
    // them.
    for (size_t i = 0; i < fds.size() && i < size_t(count_); ++i) fds_[i].revents = gushort(fds[i].revents);
    if (g_main_context_check(context_, priority_, fds_.data(), count_)) g_main_context_dispatch(context_);
  }

 private:
  GMainContext* context_;
  std::vector<GPollFD> fds_;
  gint priority_ = 0;
  gint count_ = 0;
  bool prepared_ = false;
};

std::unique_ptr<Toolkit> Toolkit::Open(sys::EventLoop& loop, std::string* why) {
  auto fail = [why](const char* reason) -> std::unique_ptr<Toolkit> {
    if (why) *why = reason;
    return nullptr;
  };
  // GTK opens its display once per process and cannot be opened again.
  static const bool initialised = gtk_init_check(nullptr, nullptr);
  if (!initialised) return fail("GTK cannot open the display");
  bool expected = false;
  if (!g_open.compare_exchange_strong(expected, true)) return fail("the toolkit is open already");
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) {
    g_open = false;
    return fail("another thread runs the toolkit's main context");
  }
  return std::unique_ptr<Toolkit>(new Toolkit(loop, std::make_unique<Source>(context)));
}

Toolkit::Toolkit(sys::EventLoop& loop, std::unique_ptr<Source> source) : loop_(loop), source_(std::move(source)) {
  loop_.AddPollSource(source_.get());
}

Toolkit::~Toolkit() {
  loop_.RemovePollSource(source_.get());
  // Released before g_open is cleared, so that another Open cannot pass the flag while the context
  // is still held.
  source_.reset();
  g_open = false;
}

// Runs whatever GTK has pending, callbacks included, without waiting for more, then sends the
// buffered requests to the display.
void Toolkit::Flush() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

}  // namespace ui
