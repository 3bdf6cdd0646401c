#pragma once
// The two STUN messages (RFC 8489) the STUN method needs: the Binding request it sends, and the
// reading of an answer. An answer counts only when it is a Binding response, success or error,
// with the magic cookie and the request's transaction id, a length that matches the datagram and
// whole attributes. Of a success, XOR-MAPPED-ADDRESS gives the address, and MAPPED-ADDRESS when
// an older server sends only that; only IPv4 addresses are read.
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tarvelle {

inline constexpr std::size_t kStunHeaderSize = 20;
inline constexpr std::uint32_t kStunMagicCookie = 0x2112A442u;

using StunTransactionId = std::array<std::uint8_t, 12>;

// A Binding request without attributes.
std::array<std::uint8_t, kStunHeaderSize> StunBindingRequest(const StunTransactionId& id);

enum class StunAnswerKind {
  NotAnAnswer,  // not a well-formed Binding response to this request: passed over
  Success,      // `mapped` holds the address, or nothing when the answer carried none
  Error,        // an error response; `errorCode` holds its code, 0 when it gave none
};

struct StunAnswer {
  StunAnswerKind kind = StunAnswerKind::NotAnAnswer;
  std::optional<in_addr> mapped;
  int errorCode = 0;
};

StunAnswer ReadStunAnswer(std::span<const std::uint8_t> datagram, const StunTransactionId& id);

}  // namespace tarvelle
