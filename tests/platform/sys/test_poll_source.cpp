// Outside main loops served by the event loop: their descriptors and time
// limits join the loop's wait, and a modal wait serves them without taking
// messages or timers.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <span>
#include <thread>
#include <vector>

#include "platform/sys/event_loop.h"
#include "platform/sys/poll_source.h"

using namespace std::chrono_literals;
using sys::EventLoop;
using sys::Message;

namespace {

// A pipe as the other loop's one descriptor; a byte on it posts `post`.
class PipeSource final : public sys::PollSource {
 public:
  PipeSource(EventLoop& loop, uint32_t post) : loop_(loop), post_(post) {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~PipeSource() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  int Prepare(std::vector<sys::PollFd>& fds) override {
    ++prepared;
    fds.push_back(sys::PollFd{fds_[0], POLLIN, 0});
    return limitMs;
  }
  void Dispatch(std::span<const sys::PollFd> fds) override {
    ++dispatched;
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_EQ(fds[0].fd, fds_[0]);
    if (fds[0].revents & POLLIN) {
      char c;
      ASSERT_EQ(read(fds_[0], &c, 1), 1);
      loop_.Post(post_);
    }
    if (onDispatch) onDispatch();
  }
  void Poke() { ASSERT_EQ(write(fds_[1], "x", 1), 1); }

  int limitMs = -1;
  int prepared = 0;
  int dispatched = 0;
  std::function<void()> onDispatch;

 private:
  EventLoop& loop_;
  uint32_t post_;
  int fds_[2];
};

// Waits (at most ten seconds) until the loop has gone to sleep n times.
void WaitForSleeps(const EventLoop& loop, uint64_t n) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (loop.GetStats().waits < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
}

}  // namespace

TEST(PollSource, ItsDescriptorWakesTheSleepingLoop) {
  EventLoop loop;
  PipeSource source(loop, sys::msg::App);
  loop.AddPollSource(&source);
  std::thread poker([&] {
    WaitForSleeps(loop, 1);
    source.Poke();
  });
  Message m;
  ASSERT_TRUE(loop.GetMessage(m));  // no timer: only the pipe can end the wait
  poker.join();
  EXPECT_EQ(m.id, sys::msg::App);
  EXPECT_GE(loop.GetStats().waits, 1u);
  EXPECT_EQ(source.prepared, source.dispatched);

  loop.RemovePollSource(&source);
  loop.Post(sys::msg::Paint);
  const int before = source.prepared;
  ASSERT_TRUE(loop.GetMessage(m));
  EXPECT_EQ(source.prepared, before);
}

TEST(PollSource, ItsTimeLimitEndsTheWaitAndASourceMayLeaveInItsDispatch) {
  EventLoop loop;
  PipeSource source(loop, sys::msg::App);
  source.limitMs = 5;
  loop.AddPollSource(&source);
  // The other loop's timer: after three waits it posts. Nothing else could
  // end those waits (no timer, no message, a silent pipe).
  int dispatchedWhenDone = 0;
  source.onDispatch = [&] {
    if (loop.GetStats().waits == 3) {
      loop.Post(sys::msg::Resume);
      loop.RemovePollSource(&source);
      dispatchedWhenDone = source.dispatched;
    }
  };
  Message m;
  ASSERT_TRUE(loop.GetMessage(m));
  EXPECT_EQ(m.id, sys::msg::Resume);
  EXPECT_EQ(loop.GetStats().waits, 3u);
  EXPECT_EQ(source.dispatched, dispatchedWhenDone);  // none after it left
}

TEST(PollSource, ServeUntilTakesNoMessageAndNoTimer) {
  EventLoop loop;
  int handled = 0;
  loop.SetHandler([&](const Message&) { ++handled; });
  PipeSource source(loop, sys::msg::Close);
  loop.AddPollSource(&source);
  loop.Post(sys::msg::Paint);
  ASSERT_TRUE(loop.SetTimer(7, 1ms));
  std::thread poker([&] {
    WaitForSleeps(loop, 1);
    source.Poke();
  });
  loop.ServeUntil([&] { return loop.HasPosted(sys::msg::Close); });
  poker.join();
  // It slept with a message queued and a timer due.
  EXPECT_GE(loop.GetStats().waits, 1u);
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(loop.HasPosted(sys::msg::Timer));
  // Everything waited for the loop, in order.
  Message m;
  ASSERT_TRUE(loop.GetMessage(m));
  EXPECT_EQ(m.id, sys::msg::Paint);
  ASSERT_TRUE(loop.GetMessage(m));
  EXPECT_EQ(m.id, sys::msg::Close);
  ASSERT_TRUE(loop.GetMessage(m));
  EXPECT_EQ(m.id, sys::msg::Timer);
  EXPECT_EQ(m.wparam, 7u);
}
