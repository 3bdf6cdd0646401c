#pragma once
// Turns a host name into stream socket addresses without freezing the event pump: a numeric
// address is converted at once, a name is looked up on a helper thread whose end the pump hears of
// through a pipe. A lookup given up at the deadline is left to finish on its own; its result is
// dropped.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "1-core/EventPump.h"

namespace tarvelle {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

// Every address of `host` for `port` in `family` (AF_UNSPEC for any), in the resolver's order;
// empty when none was found in time.
std::vector<SocketAddress> ResolveHost(EventPump& pump, const std::string& host, std::uint16_t port,
                                       int family, std::chrono::steady_clock::time_point deadline);

}  // namespace tarvelle
