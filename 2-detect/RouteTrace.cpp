/*
 * Runs the route trace. The trace host is resolved, then IcmpTracer sends one ICMP echo per TTL,
 * with a pause through the event pump between probes. The trace stops at the first hop that
 * IsInternetAddress accepts, at a reply with status 0, or when the hops run out. Routers with
 * other addresses go to the notice listener.
 */
#include "2-detect/RouteTrace.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "2-detect/DottedAddress.h"
#include "2-detect/PrivateAddress.h"
#include "2-detect/ResolveHostAddress.h"

namespace tarvelle {
namespace {

constexpr std::size_t kProbeDataSize = 4096;
// The TTL is one byte: hops beyond it would wrap around to TTL 0 and start over.
constexpr int kMaxTtl = 255;

}  // namespace

std::string DetectRouteTraceAddress(const AppSettings& settings, ActivityLog& log, EventPump& pump,
                                    const RouteTraceOptions& options) {
  const std::string& host = settings.traceHost;
  // An unresolvable host is shown as itself and not probed at all.
  std::optional<in_addr> destination = ResolveIpv4(pump, host);
  // When the host does not resolve, the log line shows the host itself in the brackets.
  std::string target = destination ? DottedAddress(*destination) : host;
  log.AddLogLine("路由追蹤至： %s [%s]", host.c_str(), target.c_str());
  pump.PumpWindowMessages();
  if (!destination)
    return {};

  IcmpTracer tracer(pump, options.sockets);
  if (!tracer.Create())
    return {};

  const std::vector<std::uint8_t> data(kProbeDataSize, ' ');
  // The cap keeps the one-byte `ttl` from wrapping; a MaximumHops of 0 or less sends no probe.
  const int hops = std::min(settings.maximumHops, kMaxTtl);
  // A negative PingTimeout becomes 0.
  const std::chrono::milliseconds timeout(std::max(settings.pingTimeout, 0));
  std::string result;
  std::uint8_t ttl = 0;
  for (int hop = 0; hop < hops; ++hop) {
    if (hop > 0)
      PauseWithPump(pump, options.pause);
    ++ttl;
    IcmpEchoReply reply;
    // A result of 0 leaves this hop with no log line.
    if (tracer.SendEcho(*destination, ttl, data, timeout, reply) == 0)
      continue;
    log.AddLogLine("Reply from %s: bytes=%d time=%ldms TTL=%u", reply.address.c_str(),
                   reply.dataSize, reply.roundTripMs, static_cast<unsigned>(ttl));
    pump.PumpWindowMessages();
    // A status of 0 ends the trace with the empty result.
    if (reply.status == 0) {
      log.AddLogLine("Destination is %d hops away", static_cast<int>(ttl));
      break;
    }
    if (!IsInternetAddress(reply.address)) {
      if (options.notice != nullptr)
        options.notice->Passed(reply.address);
      continue;
    }
    log.AddLogLine("取得 IP 資訊： %s", reply.address.c_str());
    result = reply.address;
    break;
  }
  tracer.Close();
  return result;
}

std::string RouteTraceMethod::FindAddress(const MethodContext& context) {
  RouteTraceOptions options;
  options.notice = &context.passedOver;
  return DetectRouteTraceAddress(context.settings, context.log, context.pump, options);
}

}  // namespace tarvelle
