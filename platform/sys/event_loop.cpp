/*
 * Runs a message loop over posted messages, timers, watched descriptors and poll sources. Run
 * calls GetMessage, which tries PeekMessage and blocks in PollOnce when nothing is ready; PollOnce
 * calls watch callbacks and sources directly, while messages and timer ticks go back to Run for
 * the handler. Post stores under queueMutex_ and then writes wakeFd_ to end a wait. Timers,
 * watches and sources have no lock, so they must be used on the loop's own thread.
 */
#include "platform/sys/event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sys {

// The ring must never have size 0: indexes are taken modulo its size and growth doubles it.
EventLoop::EventLoop() : queue_(16) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
}

EventLoop::~EventLoop() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void EventLoop::SetHandler(Handler handler) { handler_ = std::move(handler); }

void EventLoop::Post(const Message& m) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Growing unrolls the ring so the oldest message lands at 0: with 16 entries and the head at
    // 5, old slot 5 goes to 0 and old slot 0 to 11.
    if (queueSize_ == queue_.size()) {
      std::vector<Message> grown(queue_.size() * 2);
      for (size_t i = 0; i < queueSize_; ++i) grown[i] = queue_[(queueHead_ + i) % queue_.size()];
      queue_.swap(grown);
      queueHead_ = 0;
    }
    queue_[(queueHead_ + queueSize_) % queue_.size()] = m;
    ++queueSize_;
  }
  const uint64_t one = 1;
  // A full counter (EAGAIN) still leaves the descriptor readable.
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void EventLoop::PostQuit(int exitCode) {
  // Passing through uint32_t keeps a negative code intact: -1 travels as 0xFFFFFFFF and Run turns
  // it back into -1.
  Post(msg::Quit, static_cast<uintptr_t>(static_cast<uint32_t>(exitCode)));
}

// Bypasses the queue: the handler runs on the caller's thread before this returns.
void EventLoop::Send(const Message& m) { Dispatch(m); }

bool EventLoop::SetTimer(uint32_t id, std::chrono::milliseconds interval) {
  if (id == 0) return false;
  if (interval < kMinTimerInterval) interval = kMinTimerInterval;
  // An existing timer with this id is replaced and starts a full interval afresh.
  timers_[id] = Timer{interval, Clock::now() + interval};
  return true;
}

bool EventLoop::KillTimer(uint32_t id) { return timers_.erase(id) > 0; }

bool EventLoop::HasTimer(uint32_t id) const { return timers_.count(id) > 0; }

EventLoop::WatchId EventLoop::WatchFd(int fd, short events, FdCallback onReady, PendingCheck pending) {
  const WatchId id = nextWatchId_++;
  watches_[id] = Watch{fd, events, std::move(onReady), std::move(pending)};
  return id;
}

void EventLoop::Unwatch(WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  // During a poll the entry is only marked, since erasing it could destroy the callback that is
  // running or break an iteration further up. SweepWatches erases it once the outermost PollOnce
  // leaves.
  if (pollDepth_ == 0) {
    watches_.erase(it);
  } else {
    it->second.removed = true;
    sweep_ = true;
  }
}

void EventLoop::SweepWatches() {
  if (!sweep_) return;
  sweep_ = false;
  for (auto it = watches_.begin(); it != watches_.end();) it = it->second.removed ? watches_.erase(it) : std::next(it);
}

void EventLoop::AddPollSource(PollSource* source) {
  if (source && std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void EventLoop::RemovePollSource(PollSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

bool EventLoop::HasPosted(uint32_t id) const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  for (size_t i = 0; i < queueSize_; ++i)
    if (queue_[(queueHead_ + i) % queue_.size()].id == id) return true;
  return false;
}

bool EventLoop::HasPosted(uint32_t id, uintptr_t wparam) const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  for (size_t i = 0; i < queueSize_; ++i) {
    const Message& m = queue_[(queueHead_ + i) % queue_.size()];
    if (m.id == id && m.wparam == wparam) return true;
  }
  return false;
}

// Serves descriptors and sources only; posted messages stay queued and timers do not tick until
// the normal loop resumes.
void EventLoop::ServeUntil(const std::function<bool()>& done) {
  while (!done()) PollOnce(true, true);
}

bool EventLoop::TakePosted(Message& out) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (queueSize_ == 0) return false;
  out = queue_[queueHead_];
  queueHead_ = (queueHead_ + 1) % queue_.size();
  --queueSize_;
  return true;
}

bool EventLoop::TakeDueTimer(Message& out) {
  const auto now = Clock::now();
  auto best = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    // The longest overdue timer goes first, so a short interval cannot starve the others.
    if (it->second.due <= now && (best == timers_.end() || it->second.due < best->second.due)) best = it;
  }
  if (best == timers_.end()) return false;
  Timer& t = best->second;
  // Like a window timer, missed periods collapse into one tick.
  t.due += t.interval;
  // With a 100 ms interval, due at 1000 and now 1350, the step to 1100 is still past, so the next
  // tick is at 1450. At 1050 it stays 1100 and keeps the beat.
  if (t.due <= now) t.due = now + t.interval;
  out = Message{msg::Timer, best->first, 0};
  timerTicks_.fetch_add(1);
  return true;
}

void EventLoop::PollOnce(bool block, bool modal) {
  // A callback may poll again, so each depth has its own buffers. They are held by pointer, which
  // keeps `s` valid when scratch_ grows.
  if (size_t(pollDepth_) == scratch_.size()) scratch_.push_back(std::make_unique<PollScratch>());
  PollScratch& s = *scratch_[size_t(pollDepth_)];
  ++pollDepth_;
  // Restores the depth on every way out, exceptions included.
  struct Leave {
    EventLoop& loop;
    ~Leave() {
      if (--loop.pollDepth_ == 0) loop.SweepWatches();
    }
  } leave{*this};
  s.fds.clear();
  s.ids.clear();
  s.pending.clear();
  // The wake descriptor takes slot 0, so the watch at ids[i] is found at fds[i + 1].
  s.fds.push_back(pollfd{wakeFd_, POLLIN, 0});
  bool buffered = false;
  for (auto& [id, w] : watches_) {
    if (w.removed) continue;
    s.fds.push_back(pollfd{w.fd, w.events, 0});
    s.ids.push_back(id);
    // Input already buffered by the watch's owner is invisible to ppoll; it forbids blocking and
    // triggers the callback even with no events.
    const bool pending = w.pending && w.pending();
    s.pending.push_back(pending);
    buffered |= pending;
  }
  // The poll sources' descriptors follow the watches'; each source's slice.
  s.sources.assign(sources_.begin(), sources_.end());
  s.sourceFds.clear();
  s.sourceEnds.clear();
  int sourceLimitMs = -1;
  for (PollSource* src : s.sources) {
    const int limit = src->Prepare(s.sourceFds);
    if (limit >= 0 && (sourceLimitMs < 0 || limit < sourceLimitMs)) sourceLimitMs = limit;
    s.sourceEnds.push_back(s.sourceFds.size());
  }
  const size_t sourceBase = s.fds.size();
  for (const PollFd& p : s.sourceFds) s.fds.push_back(pollfd{p.fd, p.events, 0});

  timespec ts{0, 0};
  timespec* timeout = &ts;
  if (buffered) {
    block = false;
  } else if (block && !modal) {
    // The queue is checked because a nested poll may have drained wakeFd_ while leaving its
    // messages queued; waiting on the descriptor alone could then sleep past them.
    std::lock_guard<std::mutex> lock(queueMutex_);
    block = queueSize_ == 0;
  }
  if (block) {
    auto next = Clock::time_point::max();
    if (!modal)
      for (auto& [id, t] : timers_) next = std::min(next, t.due);
    if (sourceLimitMs >= 0) next = std::min(next, Clock::now() + std::chrono::milliseconds(sourceLimitMs));
    if (next == Clock::time_point::max()) {
      // With no timer or source limit to honour, a null timeout waits until a descriptor is ready.
      timeout = nullptr;
    } else {
      const auto left = next - Clock::now();
      if (left > Clock::duration::zero()) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        ts.tv_sec = static_cast<time_t>(ns / 1000000000);
        ts.tv_nsec = static_cast<long>(ns % 1000000000);
      }
    }
    if (timeout == nullptr || ts.tv_sec != 0 || ts.tv_nsec != 0) waits_.fetch_add(1);
  }

  int n = ppoll(s.fds.data(), s.fds.size(), timeout, nullptr);
  // Every source that prepared hears how the wait ended, even a failed one.
  for (size_t i = 0; i < s.sourceFds.size(); ++i) s.sourceFds[i].revents = n < 0 ? 0 : s.fds[sourceBase + i].revents;
  // sourceEnds holds running totals: ends 2, 2 and 5 give the slices [0,2), [2,2) and [2,5).
  size_t begin = 0;
  for (size_t k = 0; k < s.sources.size(); ++k) {
    const size_t end = s.sourceEnds[k];
    // A dispatch may have removed this source.
    if (std::find(sources_.begin(), sources_.end(), s.sources[k]) != sources_.end())
      s.sources[k]->Dispatch(std::span<const PollFd>(s.sourceFds).subspan(begin, end - begin));
    begin = end;
  }
  if (n < 0) {
    if (errno != EINTR) std::fprintf(stderr, "event loop: ppoll failed: %s\n", std::strerror(errno));
    return;
  }
  // One read resets the counter, however many posts it stands for; the messages themselves wait in
  // the queue.
  if (s.fds[0].revents & POLLIN) {
    uint64_t count;
    [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
  }
  for (size_t i = 0; i < s.ids.size(); ++i) {
    const short revents = s.fds[i + 1].revents;
    if (revents == 0 && !s.pending[i]) continue;
    // A callback may have removed this watch or others.
    auto it = watches_.find(s.ids[i]);
    if (it == watches_.end() || it->second.removed) continue;
    Watch& w = it->second;
    if (revents & POLLNVAL) {
      std::fprintf(stderr, "event loop: descriptor %d is not open; watch removed\n", w.fd);
      // Left in place, a closed descriptor would make each later ppoll return at once. The
      // callback still hears POLLNVAL this once.
      w.removed = true;
      sweep_ = true;
    }
    if (w.onReady) w.onReady(revents);
  }
}

bool EventLoop::PeekMessage(Message& out) {
  // Descriptors first, without waiting: a handler that posts again at once
  // (frames back to back) must not keep them, signals among them, unserved.
  PollOnce(false);
  // Posted messages go before timers, so a tick is delivered only when the queue is empty.
  if (TakePosted(out)) return true;
  return TakeDueTimer(out);
}

bool EventLoop::GetMessage(Message& out) {
  for (;;) {
    // The quit message is still stored in `out`, where Run reads the exit code.
    if (PeekMessage(out)) return out.id != msg::Quit;
    PollOnce(true);
  }
}

void EventLoop::Dispatch(const Message& m) {
  if (handler_) handler_(m);
}

int EventLoop::Run() {
  Message m;
  while (GetMessage(m)) Dispatch(m);
  return static_cast<int>(static_cast<uint32_t>(m.wparam));
}

}  // namespace sys
