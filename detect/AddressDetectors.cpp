#include "detect/AddressDetectors.h"

#include "detect/LocalAddress.h"

namespace tarvelle {

bool AddressDetectors::DetectLocalAddress(std::string& address) {
  return tarvelle::DetectLocalAddress(log_, address);
}

// Not built yet: the route trace finds nothing.
std::string AddressDetectors::DetectRouteTraceAddress() {
  (void)settings_;
  (void)pump_;
  return {};
}

bool AddressDetectors::DetectWebPageAddress(std::string& address) {
  return tarvelle::DetectWebPageAddress(settings_, log_, pump_, webPage_, address);
}

}  // namespace tarvelle
