#pragma once
// One DNS exchange with a server: the message over UDP, sent again after 1, 2 and 4 seconds while
// no answer comes, and over TCP (each message after its length in two bytes, RFC 1035 §4.2.2)
// when the UDP answer says it was truncated, or at once for a message longer than 512 bytes. Only
// an answer from the server's address and port with the message's id that says it is a response is
// taken; anything else is passed over, but never past the deadline, however much of it comes. Every
// wait goes through the event pump, and the whole exchange ends at `deadline` (a TCP connection
// sooner, at `connectDeadline` for the connection itself). Answers are at most 4096 bytes over
// UDP (no EDNS is offered, so a server sends 512 at most) and 65535 over TCP.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "1-core/EventPump.h"
#include "1-core/HostResolver.h"

namespace tarvelle {

struct DnsExchangeResult {
  bool answered = false;
  std::vector<std::uint8_t> answer;
  std::string error;  // why there is no answer, in a few English words
};

// `connectLimit`: the longest a TCP connection may take to open.
DnsExchangeResult ExchangeDnsMessage(EventPump& pump, const SocketAddress& server,
                                     std::span<const std::uint8_t> message,
                                     std::chrono::milliseconds connectLimit,
                                     std::chrono::steady_clock::time_point deadline);

}  // namespace tarvelle
