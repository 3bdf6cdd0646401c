/*
 * Binds the settings, log and event pump the free detection functions need, so the cycle calls
 * them through AddressMethods alone. All three are held by reference and must outlive the object.
 */
#pragma once
// The real detection methods behind the cycle's AddressMethods interface.
#include "core/ActivityLog.h"
#include "core/AppSettings.h"
#include "core/CycleSteps.h"
#include "core/EventPump.h"

namespace tarvelle {

class AddressDetectors final : public AddressMethods {
 public:
  AddressDetectors(const AppSettings& settings, ActivityLog& log, EventPump& pump)
      : settings_(settings), log_(log), pump_(pump) {}

  bool DetectLocalAddress(std::string& address) override;
  std::string DetectRouteTraceAddress() override;
  bool DetectWebPageAddress(std::string& address) override;

 private:
  const AppSettings& settings_;
  ActivityLog& log_;
  EventPump& pump_;
};

}  // namespace tarvelle
