// The rfc2136 routine's way to the server and back, against a DNS server scripted here on
// loopback (BIND answers an update whole over UDP, so what it never does is scripted): an answer
// truncated over UDP is asked for again over TCP, a datagram with another id is passed over, an
// unsigned NOERROR is no success, a server that stays silent is sent the update again until the
// time limit, and a server name whose first address does not answer is reached at its other.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "1-core/PollEventPump.h"
#include "1-core/UniqueFd.h"
#include "2-notify/Base64.h"
#include "2-notify/DnsUpdateAnswer.h"
#include "2-notify/Rfc2136Update.h"
#include "tests/notify/Rfc2136TestAnswer.h"
#include "tests/support/BindServer.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

enum class Script {
  TruncatedThenTcp,  // UDP: the header alone with TC; TCP: a signed NOERROR
  StrangerFirst,     // UDP: an answer with another id, then an unsigned NOERROR
  Silent,            // reads, never answers
  Flood,             // UDP: answers with other ids, as fast as it can, until the test ends
};

const TsigKey kKey{.name = test::kBindKey256.name,
                   .algorithm = test::kBindKey256.algorithm,
                   .secret = *Base64::Decode(test::kBindKey256.secret)};

// A UDP socket and a TCP listener on one loopback port, served on a thread of their own.
class ScriptedDnsServer {
 public:
  explicit ScriptedDnsServer(Script script) : script_(script) {
    udp_.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    tcp_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(udp_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(udp_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::bind(tcp_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(tcp_.get(), 4) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedDnsServer() {
    if (thread_.joinable()) {
      (void)::write(stop_[1], "x", 1);
      thread_.join();
    }
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  int Port() const { return port_; }
  int Datagrams() const { return datagrams_; }
  int TcpMessages() const { return tcpMessages_; }

 private:
  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request, bool overTcp) {
    const DnsUpdateAnswer read = ReadDnsUpdateAnswer(request);
    test::UpdateAnswer answer;
    answer.id = read.id;
    answer.key = kKey;
    answer.signedAt = static_cast<std::uint64_t>(std::time(nullptr));
    if (script_ == Script::TruncatedThenTcp && !overTcp) {
      answer.truncated = true;
      std::vector<std::uint8_t> header = test::MakeUpdateAnswer(answer, {});
      header.resize(kDnsHeaderSize);
      return header;
    }
    if (script_ == Script::StrangerFirst)
      answer.tsig = false;
    return test::MakeUpdateAnswer(answer, read.tsig ? read.tsig->mac : std::vector<std::uint8_t>{});
  }

  void Serve() {
    for (;;) {
      pollfd fds[3] = {{stop_[0], POLLIN, 0}, {udp_.get(), POLLIN, 0}, {tcp_.get(), POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0 || (fds[0].revents & POLLIN) != 0)
        return;
      if ((fds[1].revents & POLLIN) != 0) {
        std::vector<std::uint8_t> request(4096);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t got = ::recvfrom(udp_.get(), request.data(), request.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &size);
        if (got <= 0)
          continue;
        request.resize(static_cast<std::size_t>(got));
        ++datagrams_;
        if (script_ == Script::Silent)
          continue;
        if (script_ == Script::Flood) {
          std::vector<std::uint8_t> stranger = Answer(request, false);
          stranger[0] ^= 0xFF;
          for (pollfd stop{stop_[0], POLLIN, 0}; ::poll(&stop, 1, 0) == 0;) {
            ::sendto(udp_.get(), stranger.data(), stranger.size(), 0,
                     reinterpret_cast<sockaddr*>(&from), size);
          }
          return;
        }
        auto send = [&](const std::vector<std::uint8_t>& answer) {
          ::sendto(udp_.get(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                   size);
        };
        std::vector<std::uint8_t> answer = Answer(request, false);
        if (script_ == Script::StrangerFirst) {
          std::vector<std::uint8_t> stranger = answer;
          stranger[0] ^= 0xFF;
          send(stranger);
        }
        send(answer);
      }
      if ((fds[2].revents & POLLIN) != 0) {
        UniqueFd connection(::accept4(tcp_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        std::uint8_t length[2];
        if (!connection || ::recv(connection.get(), length, 2, MSG_WAITALL) != 2)
          continue;
        std::vector<std::uint8_t> request(static_cast<std::size_t>(length[0] << 8 | length[1]));
        if (::recv(connection.get(), request.data(), request.size(), MSG_WAITALL) !=
            static_cast<ssize_t>(request.size()))
          continue;
        ++tcpMessages_;
        std::vector<std::uint8_t> answer = Answer(request, true);
        std::vector<std::uint8_t> framed;
        AppendU16(framed, static_cast<std::uint16_t>(answer.size()));
        framed.insert(framed.end(), answer.begin(), answer.end());
        ::send(connection.get(), framed.data(), framed.size(), MSG_NOSIGNAL);
      }
    }
  }

  Script script_;
  UniqueFd udp_, tcp_;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> datagrams_{0}, tcpMessages_{0};
  std::thread thread_;
};

DdnsAnswer Try(int port, std::chrono::milliseconds total,
               std::vector<std::string> hosts = {"home.example.test"},
               const std::string& server = "127.0.0.1") {
  DdnsTarget target;
  target.name = "home";
  target.service = "rfc2136";
  target.server = server + ":" + std::to_string(port);
  target.hosts = std::move(hosts);
  target.zone = "example.test";
  target.user = test::kBindKey256.name;
  target.secret = test::kBindKey256.secret;
  const DdnsAddresses addresses{.v4 = "61.2.3.4", .v6 = {}, .ipv6Watched = false};
  PollEventPump pump;
  return SendRfc2136Update(
      {.target = target,
       .addresses = addresses,
       .pump = pump,
       .limits = {.connect = std::chrono::seconds(2), .total = total, .maxBodyBytes = 4096},
       .send = [](HttpRequest) { return HttpResponse{}; }});
}

TEST(Rfc2136Transport, ATruncatedAnswerIsAskedForAgainOverTcp) {
  ScriptedDnsServer server(Script::TruncatedThenTcp);
  ASSERT_NE(server.Port(), 0);
  const DdnsAnswer answer = Try(server.Port(), std::chrono::seconds(5));
  EXPECT_EQ(answer.verdict, DdnsVerdict::Accepted) << answer.answer;
  EXPECT_EQ(answer.answer, "NOERROR");
  EXPECT_EQ(server.Datagrams(), 1);
  EXPECT_EQ(server.TcpMessages(), 1);
}

// An update longer than 512 bytes (here 20 hosts) goes over TCP at once: a server without EDNS may
// refuse it over UDP, and its fragments are often dropped.
TEST(Rfc2136Transport, ALongUpdateGoesOverTcpAtOnce) {
  ScriptedDnsServer server(Script::TruncatedThenTcp);
  ASSERT_NE(server.Port(), 0);
  std::vector<std::string> hosts;
  for (int i = 0; i < 20; ++i)
    hosts.push_back("host-" + std::to_string(i) + ".example.test");
  const DdnsAnswer answer = Try(server.Port(), std::chrono::seconds(5), hosts);
  EXPECT_EQ(answer.verdict, DdnsVerdict::Accepted) << answer.answer;
  EXPECT_EQ(server.Datagrams(), 0);
  EXPECT_EQ(server.TcpMessages(), 1);
}

// Datagrams that never answer, coming faster than they are read, still end the try at its time.
TEST(Rfc2136Transport, AFloodOfStrangersEndsAtTheTimeLimit) {
  ScriptedDnsServer server(Script::Flood);
  ASSERT_NE(server.Port(), 0);
  const auto start = std::chrono::steady_clock::now();
  const DdnsAnswer answer = Try(server.Port(), std::chrono::milliseconds(1500));
  EXPECT_EQ(answer.verdict, DdnsVerdict::Retry);
  EXPECT_EQ(answer.answer, "no answer in time");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
}

TEST(Rfc2136Transport, AnotherIdIsPassedOverAndAnUnsignedNoerrorIsNoSuccess) {
  ScriptedDnsServer server(Script::StrangerFirst);
  ASSERT_NE(server.Port(), 0);
  const DdnsAnswer answer = Try(server.Port(), std::chrono::seconds(5));
  EXPECT_EQ(answer.verdict, DdnsVerdict::Retry);
  EXPECT_EQ(answer.answer, "NOERROR, unsigned");
  EXPECT_FALSE(answer.unreachable);
  EXPECT_EQ(server.Datagrams(), 1);
}

TEST(Rfc2136Transport, ASilentServerIsSentTheUpdateAgainUntilTheTimeLimit) {
  ScriptedDnsServer server(Script::Silent);
  ASSERT_NE(server.Port(), 0);
  const auto start = std::chrono::steady_clock::now();
  const DdnsAnswer answer = Try(server.Port(), std::chrono::milliseconds(1500));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(answer.verdict, DdnsVerdict::Retry);
  EXPECT_EQ(answer.answer, "no answer in time");
  EXPECT_TRUE(answer.unreachable);
  EXPECT_EQ(server.Datagrams(), 2);  // at once and after a second
  EXPECT_GE(took, std::chrono::milliseconds(1500));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
}

// A server name with an IPv6 and an IPv4 address, listening on the IPv4 one alone: the IPv6
// address, tried first, refuses, and the update reaches the server at the other.
TEST(Rfc2136Transport, AServerNameWhoseFirstAddressRefusesIsReachedAtItsOther) {
  TARVELLE_REQUIRE_NETNS();
  test::TempDir dir;
  auto out = test::RunInNewNetns({"ip link set lo up"}, [&]() -> std::string {
    if (!test::PointNamesAtLoopback(dir.File("hosts"), {"ns1.example.test"}, true))
      return "no mount namespace";
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo("ns1.example.test", "53", &hints, &found) != 0)
      return "the name is not found";
    const int first = found->ai_family;
    ::freeaddrinfo(found);
    if (first != AF_INET6)
      return "the resolver gives the IPv4 address first: nothing to fall back from";
    ScriptedDnsServer server(Script::TruncatedThenTcp);  // on 127.0.0.1 alone
    if (server.Port() == 0)
      return "no server";
    const DdnsAnswer answer =
        Try(server.Port(), std::chrono::seconds(5), {"home.example.test"}, "ns1.example.test");
    return answer.answer;
  });
  EXPECT_EQ(out.value_or("the namespace's child failed"), "NOERROR");
}

}  // namespace
}  // namespace tarvelle
