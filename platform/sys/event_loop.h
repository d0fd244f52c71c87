#pragma once
// The program's message loop: a queue of posted messages, timers by id and
// file-descriptor watches. It sleeps in ppoll() until the next timer is due or
// something arrives, so an idle player costs no CPU.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sys/messages.h"
#include "platform/sys/poll_source.h"

namespace sys {

class EventLoop {
 public:
  using Handler = std::function<void(const Message&)>;
  using FdCallback = std::function<void(short revents)>;
  // Tells whether data is already buffered in user space (Xlib reads ahead),
  // so the loop must not sleep on the descriptor.
  using PendingCheck = std::function<bool()>;
  using WatchId = uint64_t;
  using Clock = std::chrono::steady_clock;

  // Shortest timer interval; shorter requests are raised to it.
  static constexpr std::chrono::milliseconds kMinTimerInterval{1};

  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The window procedure: receives every dispatched message.
  void SetHandler(Handler handler);

  // Thread-safe: appends to the queue and wakes the loop.
  void Post(const Message& m);
  void Post(uint32_t id, uintptr_t wparam = 0, intptr_t lparam = 0) { Post(Message{id, wparam, lparam}); }
  void PostQuit(int exitCode);
  // Runs the handler now, on the calling thread (the loop's thread).
  void Send(const Message& m);

  // Loop thread only. Starts or restarts timer `id`: it fires every interval
  // from now on until killed. Returns false only for a zero id.
  bool SetTimer(uint32_t id, std::chrono::milliseconds interval);
  // Stops the timer; no tick of it is delivered afterwards.
  bool KillTimer(uint32_t id);
  bool HasTimer(uint32_t id) const;

  // Loop thread only. The callback runs inside GetMessage/PeekMessage when the
  // descriptor is ready (or `pending` says data is buffered). It must consume
  // what made it ready (or unwatch, e.g. on hang-up), or the loop wakes again
  // at once. A descriptor found closed is unwatched. A callback may watch,
  // unwatch (itself included) and run the loop again from inside.
  WatchId WatchFd(int fd, short events, FdCallback onReady, PendingCheck pending = {});
  void Unwatch(WatchId id);

  // Waits until a message is available; false when it is Quit (its wparam
  // holds the exit code). Ready descriptors are served first (their
  // callbacks run), then posted messages come, then due timers.
  bool GetMessage(Message& out);
  // Never waits; true when a message was taken (possibly Quit).
  bool PeekMessage(Message& out);
  void Dispatch(const Message& m);
  // GetMessage and Dispatch until Quit; returns the exit code.
  int Run();

  // --- outside main loops (a toolkit's), served with the loop's own waits ---
  // Loop thread only. The source must stay alive until removed.
  void AddPollSource(PollSource* source);
  void RemovePollSource(PollSource* source);
  // Thread-safe: whether a message with this id (and this wparam) waits in
  // the queue.
  bool HasPosted(uint32_t id) const;
  bool HasPosted(uint32_t id, uintptr_t wparam) const;
  // Loop thread only: serves the descriptors and poll sources that are
  // ready now, without waiting and without taking a message or timer (a
  // long frame lets what arrived meanwhile post its messages).
  void ServeReady() { PollOnce(false, true); }
  // Loop thread only: a modal dialog's loop. Serves descriptors and poll
  // sources, sleeping as usual, but takes no message and no timer (they wait
  // for the loop), until done() is true; done() is asked after every wake.
  void ServeUntil(const std::function<bool()>& done);

  struct Stats {
    uint64_t waits = 0;     // sleeps in ppoll with a non-zero timeout
    uint64_t timerTicks = 0;
  };
  Stats GetStats() const { return Stats{waits_.load(), timerTicks_.load()}; }

 private:
  struct Timer {
    std::chrono::milliseconds interval;
    Clock::time_point due;
  };
  struct Watch {
    int fd;
    short events;
    FdCallback onReady;
    PendingCheck pending;
    // Unwatched while callbacks run: erased once the outermost poll is done,
    // so no callback is destroyed while it runs.
    bool removed = false;
  };
  // What one poll works on; one per nesting level, kept for the next poll so
  // that a steady loop allocates nothing.
  struct PollScratch {
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    std::vector<char> pending;
    std::vector<PollSource*> sources;
    std::vector<PollFd> sourceFds;
    std::vector<size_t> sourceEnds;
  };

  bool TakePosted(Message& out);
  bool TakeDueTimer(Message& out);
  // Polls the wake descriptor and the watches, waiting at most until the next
  // timer when `block` is set, and runs the ready callbacks.
  // `modal`: waits for descriptors and sources alone (ServeUntil).
  void PollOnce(bool block, bool modal = false);
  void SweepWatches();

  int wakeFd_ = -1;
  mutable std::mutex queueMutex_;
  // The posted messages: a ring that only grows, oldest at queueHead_.
  std::vector<Message> queue_;
  size_t queueHead_ = 0;
  size_t queueSize_ = 0;
  Handler handler_;
  std::map<uint32_t, Timer> timers_;
  std::map<WatchId, Watch> watches_;
  WatchId nextWatchId_ = 1;
  std::vector<PollSource*> sources_;
  std::vector<std::unique_ptr<PollScratch>> scratch_;
  int pollDepth_ = 0;
  bool sweep_ = false;
  std::atomic<uint64_t> waits_{0};
  std::atomic<uint64_t> timerTicks_{0};
};

}  // namespace sys
