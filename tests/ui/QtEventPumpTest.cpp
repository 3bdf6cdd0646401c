#include "4-ui/QtEventPump.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <QApplication>
#include <QTimer>

#include "1-core/UniqueFd.h"

namespace tarvelle {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    a.Reset(fds[0]);
    b.Reset(fds[1]);
  }
  UniqueFd a;
  UniqueFd b;
};

TEST(QtEventPump, CoreWaitsKeepTheQtLoopAnswering) {
  QtEventPump pump;
  int ticks = 0;
  QTimer ui;
  QObject::connect(&ui, &QTimer::timeout, [&ticks] { ++ticks; });
  ui.start(50);
  auto start = Clock::now();
  PauseWithPump(pump, 400ms);
  EXPECT_GE(Clock::now() - start, 400ms);
  // A Qt timer of the window kept firing during the core's wait (8 ticks if on time).
  EXPECT_GE(ticks, 4);
}

TEST(QtEventPump, WaitForSocketWakesOnDataAndTimesOut) {
  QtEventPump pump;
  SocketPair pair;
  EXPECT_FALSE(WaitForSocket(pump, pair.a.get(), kSocketReadable, Clock::now() + 60ms));
  QTimer::singleShot(30, [&pair] { ASSERT_EQ(::write(pair.b.get(), "x", 1), 1); });
  EXPECT_TRUE(WaitForSocket(pump, pair.a.get(), kSocketReadable, Clock::now() + 5s));
  EXPECT_TRUE(WaitForSocket(pump, pair.a.get(), kSocketWritable, Clock::now() + 5s));
}

TEST(QtEventPump, SignalEndsTheWaitAtOnceAndIsCleared) {
  QtEventPump pump;
  PumpSignal signal;
  QTimer::singleShot(20, [&signal] { signal.Set(); });
  auto start = Clock::now();
  EXPECT_TRUE(pump.WaitPumpingMessages(signal, 10000));
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_FALSE(signal.IsSet());
  signal.Set();  // already set: no waiting at all
  EXPECT_TRUE(pump.WaitPumpingMessages(signal, 0));
  EXPECT_FALSE(pump.WaitPumpingMessages(signal, 0));
}

TEST(QtEventPump, WatchReportsReadyEventsAndHangUp) {
  QtEventPump pump;
  SocketPair pair;
  std::vector<std::uint32_t> seen;
  PumpSignal got;
  auto watch = pump.AddSocketWatch(pair.a.get(), kSocketReadable, [&](std::uint32_t ready) {
    seen.push_back(ready);
    char buffer[16];
    while (::read(pair.a.get(), buffer, sizeof buffer) > 0) {
    }
    got.Set();
  });
  ASSERT_EQ(::write(pair.b.get(), "abc", 3), 3);
  ASSERT_TRUE(pump.WaitPumpingMessages(got, 5000));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], kSocketReadable);
  pair.b.Reset();
  ASSERT_TRUE(pump.WaitPumpingMessages(got, 5000));
  EXPECT_TRUE(seen.back() & kSocketError);
  pump.RemoveSocketWatch(watch);
}

TEST(QtEventPump, BusyWatchIsNotDispatchedAgainByANestedWait) {
  QtEventPump pump;
  SocketPair pair;
  int calls = 0;
  int ticksDuringNested = 0;
  QTimer ui;
  QObject::connect(&ui, &QTimer::timeout, [&] { ++ticksDuringNested; });
  PumpSignal outerDone;
  EventPump::WatchId watch = 0;
  watch = pump.AddSocketWatch(pair.a.get(), kSocketReadable, [&](std::uint32_t) {
    ++calls;
    // The data stays unread: a level-triggered notifier would fire again and again here.
    ui.start(20);
    PauseWithPump(pump, 200ms);
    ui.stop();
    pump.RemoveSocketWatch(watch);  // removing itself from inside its own callback
    outerDone.Set();
  });
  ASSERT_EQ(::write(pair.b.get(), "x", 1), 1);
  ASSERT_TRUE(pump.WaitPumpingMessages(outerDone, 5000));
  EXPECT_EQ(calls, 1);
  EXPECT_GE(ticksDuringNested, 3);
  PauseWithPump(pump, 50ms);
  EXPECT_EQ(calls, 1);
}

TEST(QtEventPump, TimersRepeatStopAndAreNotReentered) {
  QtEventPump pump;
  int once = 0;
  pump.StartTimer(
      10ms, [&once] { ++once; }, false);
  int repeats = 0;
  int depth = 0;
  int maxDepth = 0;
  EventPump::TimerId repeat = 0;
  repeat = pump.StartTimer(15ms, [&] {
    ++repeats;
    maxDepth = std::max(maxDepth, ++depth);
    if (repeats == 1)
      PauseWithPump(pump, 100ms);  // its own ticks must not nest in here
    --depth;
    if (repeats == 4)
      pump.StopTimer(repeat);  // stopping itself from its callback
  });
  PauseWithPump(pump, 400ms);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(repeats, 4);
  EXPECT_EQ(maxDepth, 1);

  int stopped = 0;
  auto id = pump.StartTimer(5ms, [&stopped] { ++stopped; });
  pump.StopTimer(id);
  PauseWithPump(pump, 40ms);
  EXPECT_EQ(stopped, 0);
}

TEST(QtEventPump, OuterWaitStillWakesAfterANestedWaitOnTheSameSignal) {
  QtEventPump pump;
  PumpSignal signal;
  bool nestedResult = true;
  // While the outer wait runs, a callback waits on the same signal and times out; the signal
  // set afterwards must still end the outer wait at once.
  QTimer::singleShot(10, [&] { nestedResult = pump.WaitPumpingMessages(signal, 30); });
  QTimer::singleShot(100, [&signal] { signal.Set(); });
  auto start = Clock::now();
  EXPECT_TRUE(pump.WaitPumpingMessages(signal, 10000));
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_FALSE(nestedResult);
}

std::chrono::microseconds CpuTime() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

TEST(QtEventPump, WaitsStillSleepWhileTheApplicationQuits) {
  // Once the application is asked to quit, Qt runs no nested event loop. A wait must still sleep
  // until its signal or deadline: a caller that waits again at once would otherwise spin.
  QtEventPump pump;
  SocketPair pair;
  QTimer writer;
  writer.setSingleShot(true);
  QObject::connect(&writer, &QTimer::timeout,
                   [&pair] { ASSERT_EQ(::write(pair.b.get(), "x", 1), 1); });
  std::chrono::steady_clock::duration paused{};
  std::chrono::microseconds pausedCpu{};
  bool woke = false;
  int waits = 0;
  QTimer::singleShot(0, [&] {
    QCoreApplication::exit(0);
    auto start = Clock::now();
    auto startCpu = CpuTime();
    PauseWithPump(pump, 200ms);
    paused = Clock::now() - start;
    pausedCpu = CpuTime() - startCpu;
    writer.start(50);
    auto deadline = Clock::now() + 5s;
    while (!woke && Clock::now() < deadline) {
      ++waits;
      woke = WaitForSocket(pump, pair.a.get(), kSocketReadable, deadline);
    }
  });
  QApplication::exec();
  EXPECT_GE(paused, 200ms);
  EXPECT_LT(pausedCpu, 100ms);  // slept, did not spin
  EXPECT_TRUE(woke);
  EXPECT_EQ(waits, 1);
}

TEST(QtEventPump, PumpWindowMessagesRunsWhatIsPendingWithoutWaiting) {
  QtEventPump pump;
  bool ran = false;
  QTimer::singleShot(0, [&ran] { ran = true; });
  auto start = Clock::now();
  pump.PumpWindowMessages();
  EXPECT_TRUE(ran);
  EXPECT_LT(Clock::now() - start, 1s);
}

}  // namespace
}  // namespace tarvelle
