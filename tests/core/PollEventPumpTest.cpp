#include "1-core/PollEventPump.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "1-core/UniqueFd.h"

namespace tarvelle {
namespace {

using namespace std::chrono_literals;

struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    a.Reset(fds[0]);
    b.Reset(fds[1]);
  }
  UniqueFd a, b;
};

TEST(PollEventPump, WaitEndsOnSignalFromATimerOrOnTheDeadline) {
  PollEventPump pump;
  PumpSignal signal;
  int ticks = 0;
  pump.StartTimer(10ms, [&] {
    if (++ticks == 3)
      signal.Set();
  });
  EXPECT_TRUE(pump.WaitPumpingMessages(signal, 5000));
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(signal.IsSet());  // auto-reset

  PumpSignal never;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(pump.WaitPumpingMessages(never, 50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  signal.Set();  // set before the wait: returns at once
  EXPECT_TRUE(pump.WaitPumpingMessages(signal, 0));
}

TEST(PollEventPump, OneShotAndStoppedTimers) {
  PollEventPump pump;
  int once = 0, stopped = 0, repeating = 0;
  pump.StartTimer(
      1ms, [&] { ++once; }, false);
  EventPump::TimerId selfStopping = 0;
  selfStopping = pump.StartTimer(1ms, [&] {
    ++stopped;
    pump.StopTimer(selfStopping);
  });
  pump.StartTimer(5ms, [&] { ++repeating; });
  PumpSignal never;
  pump.WaitPumpingMessages(never, 60);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(stopped, 1);
  EXPECT_GE(repeating, 3);
}

TEST(PollEventPump, SocketWatchFiresWhenDataArrives) {
  PollEventPump pump;
  SocketPair pair;
  std::string received;
  PumpSignal got;
  auto id = pump.AddSocketWatch(pair.b.get(), kSocketReadable, [&](std::uint32_t events) {
    EXPECT_TRUE(events & kSocketReadable);
    char buf[16];
    ssize_t n = ::read(pair.b.get(), buf, sizeof buf);
    if (n > 0)
      received.append(buf, static_cast<std::size_t>(n));
    got.Set();
  });
  pump.StartTimer(
      20ms, [&] { ASSERT_EQ(::write(pair.a.get(), "hi", 2), 2); }, false);
  EXPECT_TRUE(pump.WaitPumpingMessages(got, 5000));
  EXPECT_EQ(received, "hi");

  pump.RemoveSocketWatch(id);
  ASSERT_EQ(::write(pair.a.get(), "x", 1), 1);
  PumpSignal never;
  EXPECT_FALSE(pump.WaitPumpingMessages(never, 30));  // removed watch is silent
  EXPECT_EQ(received, "hi");

  auto deadline = std::chrono::steady_clock::now() + 1s;
  EXPECT_TRUE(WaitForSocket(pump, pair.b.get(), kSocketReadable, deadline));
  char c;
  ASSERT_EQ(::read(pair.b.get(), &c, 1), 1);
  EXPECT_FALSE(
      WaitForSocket(pump, pair.b.get(), kSocketReadable, std::chrono::steady_clock::now() + 20ms));
}

// A callback that waits (as a check does) keeps other events flowing, but is not re-entered
// itself even though its socket stays readable.
TEST(PollEventPump, NestedWaitDispatchesOthersButNotTheRunningCallback) {
  PollEventPump pump;
  SocketPair pair;
  int entered = 0, ticksDuringNestedWait = 0;
  bool inCallback = false;
  PumpSignal done;
  pump.AddSocketWatch(pair.b.get(), kSocketReadable, [&](std::uint32_t) {
    ++entered;
    inCallback = true;
    PauseWithPump(pump, 80ms);  // data stays unread meanwhile
    inCallback = false;
    done.Set();
  });
  pump.StartTimer(10ms, [&] {
    if (inCallback)
      ++ticksDuringNestedWait;
  });
  ASSERT_EQ(::write(pair.a.get(), "x", 1), 1);
  EXPECT_TRUE(pump.WaitPumpingMessages(done, 5000));
  EXPECT_EQ(entered, 1);
  EXPECT_GE(ticksDuringNestedWait, 3);
}

// Forwards to a PollEventPump and counts how often socket callbacks run.
struct CountingPump final : EventPump {
  PollEventPump inner;
  int socketCallbacks = 0;
  WatchId AddSocketWatch(int fd, std::uint32_t events,
                         std::function<void(std::uint32_t)> onReady) override {
    return inner.AddSocketWatch(fd, events, [this, onReady](std::uint32_t ready) {
      ++socketCallbacks;
      onReady(ready);
    });
  }
  void RemoveSocketWatch(WatchId id) override { inner.RemoveSocketWatch(id); }
  TimerId StartTimer(std::chrono::milliseconds period, std::function<void()> onTimer,
                     bool repeat) override {
    return inner.StartTimer(period, std::move(onTimer), repeat);
  }
  void StopTimer(TimerId id) override { inner.StopTimer(id); }
  void PumpWindowMessages() override { inner.PumpWindowMessages(); }
  bool WaitPumpingMessages(PumpSignal& signal, int milliseconds) override {
    return inner.WaitPumpingMessages(signal, milliseconds);
  }
};

// A socket that became ready stays ready until its waiter reads it. When something dispatched
// during that wait waits itself, the ready socket must not wake every poll of the inner wait.
TEST(PollEventPump, ReadySocketOfASuspendedWaitDoesNotSpinANestedWait) {
  CountingPump pump;
  SocketPair pair;
  int callbacksDuringNestedWait = -1;
  pump.StartTimer(
      10ms,
      [&] {
        ASSERT_EQ(::write(pair.a.get(), "x", 1), 1);
        int before = pump.socketCallbacks;
        PauseWithPump(pump, 100ms);
        callbacksDuringNestedWait = pump.socketCallbacks - before;
      },
      false);
  auto deadline = std::chrono::steady_clock::now() + 5s;
  EXPECT_TRUE(WaitForSocket(pump, pair.b.get(), kSocketReadable, deadline));
  EXPECT_EQ(callbacksDuringNestedWait, 1);
}

// Two timers fall due together; the first one's callback waits, and the second fires inside that
// wait. It must not fire a second time when the outer dispatch carries on.
TEST(PollEventPump, TimerRunByANestedWaitIsNotRunAgainByTheOuterOne) {
  PollEventPump pump;
  PumpSignal done;
  int second = 0;
  pump.StartTimer(
      1ms,
      [&] {
        PauseWithPump(pump, 10ms);
        done.Set();
      },
      false);
  pump.StartTimer(25ms, [&] { ++second; });  // next due 25 ms after it fires: not in the pause
  std::this_thread::sleep_for(30ms);         // both are due at the first dispatch
  ASSERT_TRUE(pump.WaitPumpingMessages(done, 5000));
  EXPECT_EQ(second, 1);
}

TEST(PollEventPump, RunEndsOnQuit) {
  PollEventPump pump;
  int ticks = 0;
  pump.StartTimer(5ms, [&] {
    if (++ticks == 4)
      pump.Quit();
  });
  pump.Run();
  EXPECT_EQ(ticks, 4);
}

}  // namespace
}  // namespace tarvelle
