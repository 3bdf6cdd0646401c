#pragma once
// The STUN method: one Binding request over UDP (RFC 8489) to "StunServer" ("host" or
// "host:port", port 3478 when none), and the address the server saw the request come from. The
// request is sent again as the RFC's retransmission rule says (first after 500 ms, then after each
// doubled wait) until the method's time limit, at most 10 s in all from the start, the server
// name's lookup included. Only an answer from the server's address and port with the request's
// transaction id is believed (2-detect/StunMessage.h); anything else is passed over. The mapped
// address goes through the one judgement of Internet addresses (2-detect/PrivateAddress.h).
//
// Every wait runs through the event pump. The method needs no libcurl and never loads it.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "1-core/ActivityLog.h"
#include "1-core/AddressMethod.h"
#include "1-core/AppSettings.h"
#include "1-core/EventPump.h"

namespace tarvelle {

inline constexpr std::uint16_t kStunDefaultPort = 3478;

struct StunLimits {
  std::chrono::milliseconds total{10000};    // the whole method, lookup included
  std::chrono::milliseconds firstWait{500};  // before the first resend; doubled each time
  int transmissions = 7;                     // the request at most this often
};

// The address found, or the empty text. Writes its progress lines to the log; `passedOver`, when
// given, hears of a mapped address that cannot be the Internet address.
std::string DetectStunAddress(const AppSettings& settings, ActivityLog& log, EventPump& pump,
                              const StunLimits& limits = {},
                              PassedAddressListener* passedOver = nullptr);

class StunMethod final : public AddressMethod {
 public:
  std::string FindAddress(const MethodContext& context) override;
};

}  // namespace tarvelle
