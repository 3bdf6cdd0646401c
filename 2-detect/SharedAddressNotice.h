#pragma once
// The one line that tells a user why no IPv4 address of theirs can be found: the local method or
// the route trace met an address of the carrier-grade NAT space (IsSharedAddress), so the line's
// public IPv4 address is shared with other customers and leads to no machine of theirs. Said once
// per run, however often the methods meet one; while the IPv6 address is not watched, the line also
// points to the switch that watches it.
#include <string_view>

#include "1-core/ActivityLog.h"
#include "1-core/AddressMethod.h"
#include "1-core/AppSettings.h"

namespace tarvelle {

class SharedAddressNotice final : public PassedAddressListener {
 public:
  SharedAddressNotice(ActivityLog& log, const AppSettings& settings)
      : log_(log), settings_(settings) {}

  // Called with each address a method passes over; speaks the first time a shared one comes.
  void Passed(std::string_view address) override;

 private:
  ActivityLog& log_;
  const AppSettings& settings_;
  bool said_ = false;
};

}  // namespace tarvelle
