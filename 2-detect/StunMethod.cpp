#include "2-detect/StunMethod.h"

#include <arpa/inet.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "1-core/HostResolver.h"
#include "1-core/IntegerText.h"
#include "1-core/UniqueFd.h"
#include "2-detect/DottedAddress.h"
#include "2-detect/PrivateAddress.h"
#include "2-detect/StunMessage.h"

namespace tarvelle {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct ServerName {
  std::string host;
  std::uint16_t port = kStunDefaultPort;
};

// "host" or "host:port"; nothing for an empty host or a port outside 1 to 65535.
std::optional<ServerName> ReadServerName(std::string_view text) {
  ServerName name;
  const std::size_t colon = text.rfind(':');
  name.host = std::string(text.substr(0, colon));
  if (colon != std::string_view::npos) {
    std::int32_t port = 0;
    if (!ParseInteger(text.substr(colon + 1), port) || port < 1 || port > 65535)
      return std::nullopt;
    name.port = static_cast<std::uint16_t>(port);
  }
  if (name.host.empty())
    return std::nullopt;
  return name;
}

bool NewTransactionId(StunTransactionId& id) {
  return ::getrandom(id.data(), id.size(), 0) == static_cast<ssize_t>(id.size());
}

bool SameSender(const sockaddr_in& from, const sockaddr_in& server) {
  return from.sin_family == AF_INET && from.sin_addr.s_addr == server.sin_addr.s_addr &&
         from.sin_port == server.sin_port;
}

enum class Heard { Nothing, Answer, Refused };

// Reads every datagram waiting on `fd`; an answer from the server to this request ends the reading.
Heard ReadDatagrams(int fd, const sockaddr_in& server, const StunTransactionId& id,
                    StunAnswer& answer) {
  for (;;) {
    std::array<std::uint8_t, 1500> buffer;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
      // The server's host said no one listens on that port.
      return errno == ECONNREFUSED ? Heard::Refused : Heard::Nothing;
    }
    if (!SameSender(from, server))
      continue;
    answer = ReadStunAnswer(std::span(buffer.data(), static_cast<std::size_t>(got)), id);
    if (answer.kind != StunAnswerKind::NotAnAnswer)
      return Heard::Answer;
  }
}

}  // namespace

std::string DetectStunAddress(const AppSettings& settings, ActivityLog& log, EventPump& pump,
                              const StunLimits& limits, PassedAddressListener* passedOver) {
  const SteadyClock::time_point deadline = SteadyClock::now() + limits.total;
  log.AddLogLine("向 STUN 伺服器 %s 詢問 IP 位址...", settings.stunServer.c_str());
  const std::optional<ServerName> name = ReadServerName(settings.stunServer);
  if (!name) {
    log.AddLogLine("STUN 伺服器的名稱無法使用");
    return {};
  }
  std::vector<SocketAddress> found = ResolveHost(pump, name->host, name->port, AF_INET, deadline);
  if (found.empty()) {
    log.AddLogLine("找不到 STUN 伺服器 %s", name->host.c_str());
    return {};
  }
  sockaddr_in server = *reinterpret_cast<const sockaddr_in*>(&found.front().storage);
  server.sin_port = htons(name->port);

  StunTransactionId id{};
  UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  // Connected: the kernel keeps other senders' datagrams away and reports a closed port.
  if (!socket || !NewTransactionId(id) ||
      ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    log.AddLogLine("STUN 伺服器沒有回應");
    return {};
  }
  const auto request = StunBindingRequest(id);

  StunAnswer answer;
  Heard heard = Heard::Nothing;
  std::chrono::milliseconds wait = limits.firstWait;
  for (int sent = 0; heard == Heard::Nothing && SteadyClock::now() < deadline;) {
    SteadyClock::time_point resend = deadline;
    if (sent < limits.transmissions) {
      // A failed send is one more lost datagram; the next resend tries again.
      (void)::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL);
      ++sent;
      if (sent < limits.transmissions)
        resend = std::min(deadline, SteadyClock::now() + wait);
      wait *= 2;
    }
    while (heard == Heard::Nothing && WaitForSocket(pump, socket.get(), kSocketReadable, resend))
      heard = ReadDatagrams(socket.get(), server, id, answer);
  }

  if (heard != Heard::Answer) {
    log.AddLogLine("STUN 伺服器沒有回應");
    return {};
  }
  if (answer.kind == StunAnswerKind::Error) {
    log.AddLogLine("STUN 伺服器回報錯誤 %d", answer.errorCode);
    return {};
  }
  if (!answer.mapped) {
    log.AddLogLine("STUN 伺服器的回答沒有 IPv4 位址");
    return {};
  }
  const std::string address = DottedAddress(*answer.mapped);
  if (!IsInternetAddress(address)) {
    log.AddLogLine("%s 不是網際網路位址", address.c_str());
    if (passedOver != nullptr)
      passedOver->Passed(address);
    return {};
  }
  log.AddLogLine("取得 IP 資訊： %s", address.c_str());
  return address;
}

std::string StunMethod::FindAddress(const MethodContext& context) {
  return DetectStunAddress(context.settings, context.log, context.pump, StunLimits{},
                           &context.passedOver);
}

}  // namespace tarvelle
