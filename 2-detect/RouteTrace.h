#pragma once
// The route-trace method: ICMP echo requests towards "TraceHost" with TTL 1, 2, ... up to
// "MaximumHops", one probe per TTL. The first router that answers from a public address (see
// IsInternetAddress, 2-detect/PrivateAddress.h) is the result; the destination answering itself,
// running out of hops, an unresolvable host or no usable ICMP socket give the empty text. Every
// wait, including the pause between probes, runs through the event pump.
#include <chrono>
#include <string>

#include "1-core/ActivityLog.h"
#include "1-core/AddressMethod.h"
#include "1-core/AppSettings.h"
#include "1-core/EventPump.h"
#include "2-detect/IcmpTracer.h"

namespace tarvelle {

struct RouteTraceOptions {
  std::chrono::milliseconds pause{1000};  // between two probes
  IcmpSocketChoice sockets = IcmpSocketChoice::Any;
  PassedAddressListener* notice = nullptr;  // hears of every router passed over
};

// Logs "路由追蹤至： %s [%s]", a reply line per answered probe, then "Destination is %d hops away"
// or "取得 IP 資訊： %s" when the trace ends that way.
std::string DetectRouteTraceAddress(const AppSettings& settings, ActivityLog& log, EventPump& pump,
                                    const RouteTraceOptions& options = {});

// With the default pause and sockets; the routers passed over go to the context's listener.
class RouteTraceMethod final : public AddressMethod {
 public:
  std::string FindAddress(const MethodContext& context) override;
};

}  // namespace tarvelle
