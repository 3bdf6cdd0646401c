// The STUN method against a scripted UDP server on loopback: what is believed, what is passed
// over, and how long a silent server is asked. The real server behind a real NAT is StunNatTest.
#include "2-detect/StunMethod.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "1-core/PollEventPump.h"
#include "1-core/UniqueFd.h"
#include "tests/detect/StunTestMessages.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using SteadyClock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

UniqueFd LoopbackUdp(int& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return {};
  port = ntohs(address.sin_port);
  return fd;
}

// A UDP server on 127.0.0.1 that hands each request's transaction id to `script` and sends back
// what it returns: from its own port, or, when `fromOtherPort` is set, from another one.
class ScriptedStunServer {
 public:
  struct Reply {
    Bytes datagram;
    bool fromOtherPort = false;
  };
  using Script = std::function<std::vector<Reply>(const StunTransactionId&)>;

  explicit ScriptedStunServer(Script script) : script_(std::move(script)) {
    socket_ = LoopbackUdp(port_);
    int otherPort = 0;
    other_ = LoopbackUdp(otherPort);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedStunServer() {
    const std::uint64_t one = 1;
    (void)::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }
  int Port() const { return port_; }
  // Milliseconds from the first request to each request.
  std::vector<long> RequestTimes() const {
    std::lock_guard lock(mutex_);
    std::vector<long> times;
    for (SteadyClock::time_point at : requests_)
      times.push_back(
          std::chrono::duration_cast<std::chrono::milliseconds>(at - requests_[0]).count());
    return times;
  }

 private:
  void Serve() {
    for (;;) {
      pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0)
        return;
      std::uint8_t buffer[1500];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got = ::recvfrom(socket_.get(), buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
      if (got < static_cast<ssize_t>(kStunHeaderSize))
        continue;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(SteadyClock::now());
      }
      StunTransactionId id{};
      std::copy(buffer + 8, buffer + 20, id.begin());
      for (const Reply& reply : script_(id)) {
        ::sendto((reply.fromOtherPort ? other_ : socket_).get(), reply.datagram.data(),
                 reply.datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
    }
  }

  Script script_;
  UniqueFd socket_;
  UniqueFd other_;
  UniqueFd stop_{::eventfd(0, EFD_CLOEXEC)};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<SteadyClock::time_point> requests_;
  std::thread thread_;
};

Bytes Answer(const StunTransactionId& id, const std::string& address) {
  return test::StunTestMessage(0x0101, {{0x0020, test::XorMapped(address)}}, id);
}

class StunMethodTest : public ::testing::Test {
 protected:
  std::string Detect(const std::string& server) {
    settings_.stunServer = server;
    log_.Clear();
    return DetectStunAddress(settings_, log_, pump_);
  }
  Lines Messages() const { return test::LogMessages(log_); }

  FixedClock clock_{std::tm{}, std::tm{}};
  ActivityLog log_{clock_};
  PollEventPump pump_;
  AppSettings settings_;
};

// Only the server's own port with this request's id is believed; a wrong id, another port and an
// answer that is no Internet address are passed over or refused.
TEST_F(StunMethodTest, BelievesOnlyTheServersAnswerToThisRequest) {
  StunTransactionId otherId = test::kStunTestId;
  ScriptedStunServer server([&](const StunTransactionId& id) {
    return std::vector<ScriptedStunServer::Reply>{
        {Answer(id, "203.0.113.66"), true},  // right id, wrong port
        {Answer(otherId, "203.0.113.67")},   // wrong id
        {Bytes{1, 2, 3}},                    // not STUN at all
        {Answer(id, "198.51.100.7")},
    };
  });
  const std::string name = "127.0.0.1:" + std::to_string(server.Port());
  EXPECT_EQ(Detect(name), "198.51.100.7");
  EXPECT_EQ(Messages(),
            (Lines{"向 STUN 伺服器 " + name + " 詢問 IP 位址...", "取得 IP 資訊： 198.51.100.7"}));
  EXPECT_EQ(server.RequestTimes().size(), 1u);
}

TEST_F(StunMethodTest, RefusedAnswersEndWithTheirReason) {
  struct Case {
    const char* name;
    Bytes (*answer)(const StunTransactionId&);
    std::string line;
  };
  const Case cases[] = {
      {"private mapped address",
       [](const StunTransactionId& id) { return Answer(id, "192.168.1.1"); },
       "192.168.1.1 不是網際網路位址"},
      {"error response",
       [](const StunTransactionId& id) {
         return test::StunTestMessage(0x0111, {{0x0009, {0, 0, 4, 20}}}, id);
       },
       "STUN 伺服器回報錯誤 420"},
      {"no address",
       [](const StunTransactionId& id) { return test::StunTestMessage(0x0101, {}, id); },
       "STUN 伺服器的回答沒有 IPv4 位址"},
  };
  for (const Case& c : cases) {
    ScriptedStunServer server([&](const StunTransactionId& id) {
      return std::vector<ScriptedStunServer::Reply>{{c.answer(id)}};
    });
    const std::string name = "127.0.0.1:" + std::to_string(server.Port());
    EXPECT_EQ(Detect(name), "") << c.name;
    EXPECT_EQ(Messages(), (Lines{"向 STUN 伺服器 " + name + " 詢問 IP 位址...", c.line})) << c.name;
  }
}

TEST_F(StunMethodTest, UnusableNamesAndAClosedPortEndAtOnce) {
  int closedPort = 0;
  LoopbackUdp(closedPort);  // bound, then let go at once
  const std::string closed = "127.0.0.1:" + std::to_string(closedPort);
  struct Case {
    std::string server;
    std::string line;
  };
  const Case cases[] = {
      {"", "STUN 伺服器的名稱無法使用"},
      {":3478", "STUN 伺服器的名稱無法使用"},
      {"127.0.0.1:0", "STUN 伺服器的名稱無法使用"},
      {"127.0.0.1:65536", "STUN 伺服器的名稱無法使用"},
      {"127.0.0.1:x", "STUN 伺服器的名稱無法使用"},
      {closed, "STUN 伺服器沒有回應"},  // the port's refusal ends the wait
  };
  for (const Case& c : cases) {
    const SteadyClock::time_point start = SteadyClock::now();
    EXPECT_EQ(Detect(c.server), "") << c.server;
    EXPECT_LT(SteadyClock::now() - start, 2s) << c.server;
    EXPECT_EQ(Messages().back(), c.line) << c.server;
  }
}

// A server that never answers is asked again after 0.5, 1, 2 and 4 s more, and the method ends at
// its limit of 10 s in all.
TEST_F(StunMethodTest, SilentServerIsAskedAgainAndGivenUpAtTheLimit) {
  ScriptedStunServer server(
      [](const StunTransactionId&) { return std::vector<ScriptedStunServer::Reply>{}; });
  const SteadyClock::time_point start = SteadyClock::now();
  EXPECT_EQ(Detect("127.0.0.1:" + std::to_string(server.Port())), "");
  const auto took = SteadyClock::now() - start;
  EXPECT_GE(took, 10s);
  EXPECT_LT(took, 10500ms);
  EXPECT_EQ(Messages().back(), "STUN 伺服器沒有回應");
  const std::vector<long> times = server.RequestTimes();
  const std::vector<long> expected = {0, 500, 1500, 3500, 7500};
  ASSERT_EQ(times.size(), expected.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_GE(times[i], expected[i] - 50) << i;
    EXPECT_LT(times[i], expected[i] + 250) << i;
  }
}

}  // namespace
}  // namespace tarvelle
