#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/event_loop.h"

using namespace std::chrono_literals;
using sys::EventLoop;
using sys::Message;

namespace {

// Blocks until the loop has gone to sleep `n` times in total.
void WaitForSleeps(const EventLoop& loop, uint64_t n) {
  while (loop.GetStats().waits < n) std::this_thread::sleep_for(1ms);
}

}  // namespace

TEST(EventLoop, PostedMessagesArriveInOrderAndQuitEndsRunWithItsCode) {
  EventLoop loop;
  std::vector<Message> seen;
  loop.SetHandler([&](const Message& m) { seen.push_back(m); });
  loop.Post(sys::msg::Pause, 1, -1);
  loop.Post(sys::msg::Command, sys::cmd::Exit);
  loop.Post(sys::msg::Resume);
  loop.PostQuit(3);
  loop.Post(sys::msg::Paint);  // after Quit: left in the queue
  EXPECT_EQ(loop.Run(), 3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].id, 1026u);
  EXPECT_EQ(seen[0].wparam, 1u);
  EXPECT_EQ(seen[0].lparam, -1);
  EXPECT_EQ(seen[1].id, 0x0111u);
  EXPECT_EQ(seen[1].wparam, 40001u);
  EXPECT_EQ(seen[2].id, 1027u);
  Message m;
  ASSERT_TRUE(loop.PeekMessage(m));
  EXPECT_EQ(m.id, sys::msg::Paint);
}

TEST(EventLoop, MessageNumbersAreTheWindowInterface) {
  EXPECT_EQ(sys::msg::Destroy, 0x0002u);
  EXPECT_EQ(sys::msg::Paint, 0x000Fu);
  EXPECT_EQ(sys::msg::Close, 0x0010u);
  EXPECT_EQ(sys::msg::Quit, 0x0012u);
  EXPECT_EQ(sys::msg::Timer, 0x0113u);
  EXPECT_EQ(sys::msg::TrayCallback, 1025u);
  EXPECT_EQ(sys::msg::App, 0x8000u);
  EXPECT_EQ(sys::cmd::PictureFill, 40016u);
}

TEST(EventLoop, PeekNeverWaitsAndSendRunsTheHandlerAtOnce) {
  EventLoop loop;
  int sent = 0;
  loop.SetHandler([&](const Message& m) { sent += m.id == sys::msg::Paint; });
  Message m;
  EXPECT_FALSE(loop.PeekMessage(m));
  loop.Send(Message{sys::msg::Paint});
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(loop.GetStats().waits, 0u);
}

TEST(EventLoop, GetMessageSleepsUntilAnotherThreadPosts) {
  EventLoop loop;
  std::thread poster([&] {
    WaitForSleeps(loop, 1);
    loop.Post(sys::msg::Resume, 7);
  });
  Message m;
  ASSERT_TRUE(loop.GetMessage(m));
  poster.join();
  EXPECT_EQ(m.id, sys::msg::Resume);
  EXPECT_EQ(m.wparam, 7u);
  // One sleep, ended by the post: the loop did not spin while waiting.
  EXPECT_EQ(loop.GetStats().waits, 1u);
}

TEST(EventLoop, PostsFromManyThreadsKeepEachThreadsOrder) {
  EventLoop loop;
  constexpr int kThreads = 4, kPerThread = 500;
  std::vector<int> next(kThreads, 0);
  int received = 0;
  bool ordered = true;
  loop.SetHandler([&](const Message& m) {
    const int t = static_cast<int>(m.wparam);
    ordered &= m.lparam == next[t]++;
    if (++received == kThreads * kPerThread) loop.PostQuit(0);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) loop.Post(sys::msg::App, static_cast<uintptr_t>(t), i);
    });
  }
  EXPECT_EQ(loop.Run(), 0);
  for (auto& th : threads) th.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(received, kThreads * kPerThread);
}

TEST(EventLoop, TimerReArmedFromItsHandlerTicksWithoutSpinning) {
  EventLoop loop;
  int ticks = 0;
  loop.SetHandler([&](const Message& m) {
    ASSERT_EQ(m.id, sys::msg::Timer);
    ASSERT_EQ(m.wparam, sys::kFrameTimerId);
    loop.SetTimer(sys::kFrameTimerId, 2ms);  // as the frame timer re-arms itself
    if (++ticks == 10) {
      loop.KillTimer(sys::kFrameTimerId);
      loop.PostQuit(0);
    }
  });
  loop.SetTimer(sys::kFrameTimerId, 2ms);
  loop.Run();
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(loop.GetStats().timerTicks, 10u);
  // About one sleep per tick; a busy loop would count thousands.
  EXPECT_LE(loop.GetStats().waits, 2u * 10u + 2u);
  EXPECT_FALSE(loop.HasTimer(sys::kFrameTimerId));
}

TEST(EventLoop, TimersFireByIdAndAPeriodicTimerKeepsFiring) {
  EventLoop loop;
  std::vector<uintptr_t> ids;
  loop.SetHandler([&](const Message& m) {
    if (m.id != sys::msg::Timer) return;
    ids.push_back(m.wparam);
    if (ids.size() == 12) loop.PostQuit(0);
  });
  ASSERT_TRUE(loop.SetTimer(5, 1ms));
  ASSERT_TRUE(loop.SetTimer(9, 3ms));
  loop.Run();
  int fives = 0, nines = 0;
  for (uintptr_t id : ids) {
    fives += id == 5;
    nines += id == 9;
  }
  EXPECT_EQ(fives + nines, 12);
  EXPECT_GE(fives, 2);  // periodic: fired again without re-arming
  EXPECT_GE(nines, 1);  // the slower timer is not starved
}

TEST(EventLoop, KilledTimerDeliversNoTickEvenWhenDue) {
  EventLoop loop;
  loop.SetTimer(2, 1ms);
  loop.SetTimer(3, 1ms);
  std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(loop.KillTimer(2));
  EXPECT_FALSE(loop.KillTimer(2));
  Message m;
  ASSERT_TRUE(loop.PeekMessage(m));
  EXPECT_EQ(m.id, sys::msg::Timer);
  EXPECT_EQ(m.wparam, 3u);
  EXPECT_FALSE(loop.PeekMessage(m));  // timer 3 is not due again yet, timer 2 is gone
}

TEST(EventLoop, SettingATimerAgainRestartsItsInterval) {
  EventLoop loop;
  loop.SetTimer(1, 1ms);
  loop.SetTimer(1, std::chrono::hours(1));
  std::this_thread::sleep_for(5ms);
  Message m;
  EXPECT_FALSE(loop.PeekMessage(m));
  EXPECT_TRUE(loop.HasTimer(1));
}

TEST(EventLoop, ZeroIdIsRefusedAndZeroIntervalIsRaisedToTheMinimum) {
  EventLoop loop;
  EXPECT_FALSE(loop.SetTimer(0, 10ms));
  int ticks = 0;
  loop.SetHandler([&](const Message&) {
    if (++ticks == 5) loop.PostQuit(0);
  });
  loop.SetTimer(4, 0ms);
  loop.Run();
  EXPECT_EQ(ticks, 5);
  EXPECT_LE(loop.GetStats().waits, 2u * 5u + 2u);
}

TEST(EventLoop, PostedMessagesComeBeforeDueTimers) {
  EventLoop loop;
  loop.SetTimer(1, 1ms);
  std::this_thread::sleep_for(3ms);
  loop.Post(sys::msg::Pause);
  Message m;
  ASSERT_TRUE(loop.PeekMessage(m));
  EXPECT_EQ(m.id, sys::msg::Pause);
  ASSERT_TRUE(loop.PeekMessage(m));
  EXPECT_EQ(m.id, sys::msg::Timer);
}

TEST(EventLoop, DescriptorWatchWakesTheLoopAndCanBeRemoved) {
  EventLoop loop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int calls = 0;
  const auto watch = loop.WatchFd(fds[0], POLLIN, [&](short revents) {
    EXPECT_TRUE(revents & POLLIN);
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    ++calls;
    loop.Post(sys::msg::App, static_cast<uintptr_t>(c));
  });
  std::thread writer([&] {
    WaitForSleeps(loop, 1);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
  });
  Message m;
  ASSERT_TRUE(loop.GetMessage(m));
  writer.join();
  EXPECT_EQ(m.id, sys::msg::App);
  EXPECT_EQ(m.wparam, static_cast<uintptr_t>('x'));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(loop.GetStats().waits, 1u);

  loop.Unwatch(watch);
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  EXPECT_FALSE(loop.PeekMessage(m));
  EXPECT_EQ(calls, 1);
  close(fds[0]);
  close(fds[1]);
}

TEST(EventLoop, BufferedDataIsServedWithoutWaitingOnTheDescriptor) {
  // Xlib may already hold events read ahead while the socket is quiet.
  EventLoop loop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int buffered = 2;
  loop.WatchFd(
      fds[0], POLLIN, [&](short) { loop.Post(sys::msg::Paint, static_cast<uintptr_t>(buffered--)); },
      [&] { return buffered > 0; });
  Message m;
  ASSERT_TRUE(loop.GetMessage(m));
  EXPECT_EQ(m.wparam, 2u);
  ASSERT_TRUE(loop.GetMessage(m));
  EXPECT_EQ(m.wparam, 1u);
  EXPECT_EQ(loop.GetStats().waits, 0u);
  EXPECT_FALSE(loop.PeekMessage(m));
  close(fds[0]);
  close(fds[1]);
}

// A toolkit pumped from the loop may unwatch itself from its callback and run
// the loop again inside it (a modal dialog): the running callback must stay
// alive, the inner run must see the other watches, and the outer one must
// not call what was unwatched.
TEST(EventLoop, CallbackMayUnwatchItselfAndRunTheLoopInside) {
  EventLoop loop;
  int a[2], b[2];
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  ASSERT_EQ(write(a[1], "a", 1), 1);
  ASSERT_EQ(write(b[1], "b", 1), 1);
  std::vector<char> order;
  EventLoop::WatchId watchA = 0, watchB = 0;
  // A capture too large for the function's own storage: freed early, it would be read after free.
  const std::string tag(64, 'x');
  watchA = loop.WatchFd(a[0], POLLIN, [&, tag](short) {
    char c;
    ASSERT_EQ(read(a[0], &c, 1), 1);
    loop.Unwatch(watchA);
    order.push_back(c);
    Message m;
    EXPECT_FALSE(loop.PeekMessage(m));  // serves b from inside
    order.push_back(tag[63]);
  });
  watchB = loop.WatchFd(b[0], POLLIN, [&](short) {
    char c;
    ASSERT_EQ(read(b[0], &c, 1), 1);
    order.push_back(c);
    loop.Unwatch(watchB);
  });
  Message m;
  EXPECT_FALSE(loop.PeekMessage(m));
  EXPECT_EQ(std::string(order.begin(), order.end()), "abx");
  // Both are gone: new data wakes nothing.
  ASSERT_EQ(write(a[1], "a", 1), 1);
  ASSERT_EQ(write(b[1], "b", 1), 1);
  EXPECT_FALSE(loop.PeekMessage(m));
  EXPECT_EQ(order.size(), 3u);
  for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

// Frames back to back post their next tick at once; a descriptor (the
// signal watch among them) must still be served between them.
TEST(EventLoop, MessagesPostedBackToBackDoNotStarveDescriptors) {
  EventLoop loop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int frames = 0;
  loop.SetHandler([&](const Message& m) {
    if (m.id != sys::msg::Timer) return;
    if (++frames > 1000) {
      loop.PostQuit(9);  // a safety net: the descriptor was never served
      return;
    }
    loop.Post(sys::msg::Timer, sys::kFrameTimerId);
  });
  loop.WatchFd(fds[0], POLLIN, [&](short) {
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    loop.PostQuit(0);
  });
  loop.Post(sys::msg::Timer, sys::kFrameTimerId);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_LE(frames, 2);
  close(fds[0]);
  close(fds[1]);
}
