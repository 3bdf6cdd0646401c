#include "1-core/HostResolver.h"

#include <netdb.h>

#include <cstring>

#include "1-core/OffPumpCall.h"

namespace tarvelle {
namespace {

std::vector<SocketAddress> GetAddresses(const std::string& host, std::uint16_t port, int family,
                                        int flags) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  std::vector<SocketAddress> out;
  std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
    return out;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_addrlen > sizeof(sockaddr_storage))
      continue;
    SocketAddress address;
    std::memcpy(&address.storage, ai->ai_addr, ai->ai_addrlen);
    address.length = ai->ai_addrlen;
    address.family = ai->ai_family;
    out.push_back(address);
  }
  ::freeaddrinfo(list);
  return out;
}

}  // namespace

std::vector<SocketAddress> ResolveHost(EventPump& pump, const std::string& host, std::uint16_t port,
                                       int family, std::chrono::steady_clock::time_point deadline) {
  if (host.empty() || host.find('\0') != std::string::npos)
    return {};
  std::vector<SocketAddress> numeric = GetAddresses(host, port, family, AI_NUMERICHOST);
  if (!numeric.empty())
    return numeric;

  return CallOffThePump(pump, deadline,
                        [host, port, family] { return GetAddresses(host, port, family, 0); })
      .value_or(std::vector<SocketAddress>{});
}

}  // namespace tarvelle
