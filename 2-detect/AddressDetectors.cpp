#include "2-detect/AddressDetectors.h"

#include "2-detect/GlobalAddress6.h"
#include "2-detect/LocalAddress.h"
#include "2-detect/RouteTrace.h"

namespace tarvelle {

std::string AddressDetectors::DetectLocalAddress() {
  std::string address;
  tarvelle::DetectLocalAddress(log_, address, &sharedAddressNotice_);
  return address;
}

std::string AddressDetectors::DetectRouteTraceAddress() {
  RouteTraceOptions options;
  options.notice = &sharedAddressNotice_;
  return tarvelle::DetectRouteTraceAddress(settings_, log_, pump_, options);
}

std::string AddressDetectors::DetectWebPageAddress() {
  // A page fetched without an address (true, and empty) is no address to the cycle either.
  std::string address;
  tarvelle::DetectWebPageAddress(settings_, log_, pump_, webPage_, address);
  return address;
}

std::string AddressDetectors::DetectGlobalAddress6() {
  return tarvelle::DetectGlobalAddress6(log_);
}

}  // namespace tarvelle
