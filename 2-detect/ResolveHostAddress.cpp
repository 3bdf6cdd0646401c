#include "2-detect/ResolveHostAddress.h"

#include <arpa/inet.h>

#include <chrono>

#include "1-core/HostResolver.h"

namespace tarvelle {

// The system resolver's own time-outs end a lookup long before this.
constexpr std::chrono::seconds kLookupLimit(60);

std::optional<in_addr> ResolveIpv4(EventPump& pump, const std::string& name) {
  in_addr address{};
  if (::inet_aton(name.c_str(), &address) != 0)
    return address;
  std::vector<SocketAddress> found =
      ResolveHost(pump, name, 0, AF_INET, std::chrono::steady_clock::now() + kLookupLimit);
  if (found.empty())
    return std::nullopt;
  return reinterpret_cast<const sockaddr_in*>(&found.front().storage)->sin_addr;
}

}  // namespace tarvelle
