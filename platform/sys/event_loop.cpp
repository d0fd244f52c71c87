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

EventLoop::EventLoop() {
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
    queue_.push_back(m);
  }
  const uint64_t one = 1;
  // A full counter (EAGAIN) still leaves the descriptor readable.
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void EventLoop::PostQuit(int exitCode) {
  Post(msg::Quit, static_cast<uintptr_t>(static_cast<uint32_t>(exitCode)));
}

void EventLoop::Send(const Message& m) { Dispatch(m); }

bool EventLoop::SetTimer(uint32_t id, std::chrono::milliseconds interval) {
  if (id == 0) return false;
  if (interval < kMinTimerInterval) interval = kMinTimerInterval;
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

void EventLoop::Unwatch(WatchId id) { watches_.erase(id); }

void EventLoop::AddPollSource(PollSource* source) {
  if (source && std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void EventLoop::RemovePollSource(PollSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

bool EventLoop::HasPosted(uint32_t id) const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return std::any_of(queue_.begin(), queue_.end(), [id](const Message& m) { return m.id == id; });
}

void EventLoop::ServeUntil(const std::function<bool()>& done) {
  while (!done()) PollOnce(true, true);
}

bool EventLoop::TakePosted(Message& out) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

bool EventLoop::TakeDueTimer(Message& out) {
  const auto now = Clock::now();
  auto best = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.due <= now && (best == timers_.end() || it->second.due < best->second.due)) best = it;
  }
  if (best == timers_.end()) return false;
  Timer& t = best->second;
  // Like a window timer, missed periods collapse into one tick.
  t.due += t.interval;
  if (t.due <= now) t.due = now + t.interval;
  out = Message{msg::Timer, best->first, 0};
  timerTicks_.fetch_add(1);
  return true;
}

void EventLoop::PollOnce(bool block, bool modal) {
  std::vector<pollfd> fds;
  std::vector<WatchId> ids;
  fds.reserve(watches_.size() + 1);
  fds.push_back(pollfd{wakeFd_, POLLIN, 0});
  bool buffered = false;
  std::vector<WatchId> pendingIds;
  for (auto& [id, w] : watches_) {
    fds.push_back(pollfd{w.fd, w.events, 0});
    ids.push_back(id);
    if (w.pending && w.pending()) {
      buffered = true;
      pendingIds.push_back(id);
    }
  }
  // The poll sources' descriptors follow the watches'; each source's slice.
  const std::vector<PollSource*> sources = sources_;
  std::vector<PollFd> sourceFds;
  std::vector<size_t> sourceEnds;
  int sourceLimitMs = -1;
  for (PollSource* src : sources) {
    const int limit = src->Prepare(sourceFds);
    if (limit >= 0 && (sourceLimitMs < 0 || limit < sourceLimitMs)) sourceLimitMs = limit;
    sourceEnds.push_back(sourceFds.size());
  }
  const size_t sourceBase = fds.size();
  for (const PollFd& p : sourceFds) fds.push_back(pollfd{p.fd, p.events, 0});

  timespec ts{0, 0};
  timespec* timeout = &ts;
  if (buffered) {
    block = false;
  } else if (block && !modal) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    block = queue_.empty();
  }
  if (block) {
    auto next = Clock::time_point::max();
    if (!modal)
      for (auto& [id, t] : timers_) next = std::min(next, t.due);
    if (sourceLimitMs >= 0) next = std::min(next, Clock::now() + std::chrono::milliseconds(sourceLimitMs));
    if (next == Clock::time_point::max()) {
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

  int n = ppoll(fds.data(), fds.size(), timeout, nullptr);
  // Every source that prepared hears how the wait ended, even a failed one.
  for (size_t i = 0; i < sourceFds.size(); ++i) sourceFds[i].revents = n < 0 ? 0 : fds[sourceBase + i].revents;
  size_t begin = 0;
  for (size_t s = 0; s < sources.size(); ++s) {
    const size_t end = sourceEnds[s];
    // A dispatch may have removed this source.
    if (std::find(sources_.begin(), sources_.end(), sources[s]) != sources_.end())
      sources[s]->Dispatch(std::span<const PollFd>(sourceFds).subspan(begin, end - begin));
    begin = end;
  }
  if (n < 0) {
    if (errno != EINTR) std::fprintf(stderr, "event loop: ppoll failed: %s\n", std::strerror(errno));
    return;
  }
  if (fds[0].revents & POLLIN) {
    uint64_t count;
    [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    const short revents = fds[i + 1].revents;
    bool isPending = false;
    for (WatchId p : pendingIds) isPending |= (p == ids[i]);
    if (revents == 0 && !isPending) continue;
    // A callback may have removed this watch or others.
    auto it = watches_.find(ids[i]);
    if (it == watches_.end()) continue;
    FdCallback cb = it->second.onReady;
    if (revents & POLLNVAL) {
      std::fprintf(stderr, "event loop: descriptor %d is not open; watch removed\n", it->second.fd);
      watches_.erase(it);
    }
    if (cb) cb(revents);
  }
}

bool EventLoop::PeekMessage(Message& out) {
  if (TakePosted(out)) return true;
  PollOnce(false);
  if (TakePosted(out)) return true;
  return TakeDueTimer(out);
}

bool EventLoop::GetMessage(Message& out) {
  for (;;) {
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
