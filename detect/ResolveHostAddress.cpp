/*
 * Turns a host name into dotted IPv4 text. A literal address is used as it is. Otherwise the
 * system resolver is asked, through the event pump, for IPv4 only. If that fails too, the name
 * itself comes back unchanged, so callers always get some text.
 */
#include "detect/ResolveHostAddress.h"

#include <arpa/inet.h>

#include <chrono>

#include "core/HostResolver.h"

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
  // The first answer is used; AF_INET was requested, so its storage is read as a sockaddr_in.
  return reinterpret_cast<const sockaddr_in*>(&found.front().storage)->sin_addr;
}

std::string ResolveHostAddress(EventPump& pump, const std::string& name) {
  std::optional<in_addr> address = ResolveIpv4(pump, name);
  if (!address)
    return name;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &*address, text, sizeof text);
  return text;
}

}  // namespace tarvelle
