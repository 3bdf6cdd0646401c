#pragma once
// Publishes a new address to the online lookup service under the "UPDATEMAIL" account: one POST to
// <service>/<account>/<address>.aspx with a fixed form body. The answer is not examined: any
// response completes the step; only a network error counts as a failure. The outcome goes to the
// log and never stops the monitoring cycle. The request goes directly, never through "Proxy",
// which belongs to the web-page method.
#include <string>
#include <string_view>
#include <utility>

#include "1-core/ActivityLog.h"
#include "1-core/AppSettings.h"
#include "1-core/CycleSteps.h"
#include "1-core/EventPump.h"
#include "1-core/HttpTransfer.h"

namespace tarvelle {

// The service's base URL: scheme and host, no path, no trailing slash.
inline constexpr std::string_view kPublishingService = "http://ip.vellumcraft.com";

struct PublishingService {
  std::string baseUrl{kPublishingService};
  HttpLimits limits;
};

// base + "/" + account + "/" + address + ".aspx". The account and the address go in as written
// (a "/" in the account stays a "/"); only bytes that no request line may carry (controls, space,
// DEL) and the two that would end the path ("#", "?") are percent-encoded.
std::string PublishingUrl(std::string_view base, std::string_view account,
                          std::string_view address);

class OnlinePublisher final : public AddressPublisher {
 public:
  OnlinePublisher(const AppSettings& settings, ActivityLog& log, EventPump& pump,
                  PublishingService service = {})
      : settings_(settings), log_(log), pump_(pump), service_(std::move(service)) {}

  void PublishAddressOnline(const std::string& address) override;

 private:
  const AppSettings& settings_;
  ActivityLog& log_;
  EventPump& pump_;
  PublishingService service_;
};

}  // namespace tarvelle
