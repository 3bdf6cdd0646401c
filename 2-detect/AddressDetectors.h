#pragma once
// The real detection methods behind the cycle's AddressMethods interface.
#include <utility>

#include "1-core/ActivityLog.h"
#include "1-core/AppSettings.h"
#include "1-core/CycleSteps.h"
#include "1-core/EventPump.h"
#include "2-detect/SharedAddressNotice.h"
#include "2-detect/WebPageMethod.h"

namespace tarvelle {

class AddressDetectors final : public AddressMethods {
 public:
  AddressDetectors(const AppSettings& settings, ActivityLog& log, EventPump& pump,
                   WebPageSource webPage = {})
      : settings_(settings),
        log_(log),
        pump_(pump),
        webPage_(std::move(webPage)),
        sharedAddressNotice_(log, settings) {}

  std::string DetectLocalAddress() override;
  std::string DetectRouteTraceAddress() override;
  std::string DetectWebPageAddress() override;
  std::string DetectGlobalAddress6() override;

 private:
  const AppSettings& settings_;
  ActivityLog& log_;
  EventPump& pump_;
  WebPageSource webPage_;
  // Lives as long as the program's detectors: the carrier-grade NAT line is said once per run.
  SharedAddressNotice sharedAddressNotice_;
};

}  // namespace tarvelle
