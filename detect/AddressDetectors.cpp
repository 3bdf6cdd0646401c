/*
 * Forwards each of the cycle's three address queries to the free detection function of the same
 * name, with the settings, log and event pump this object holds.
 */
#include "detect/AddressDetectors.h"

#include "detect/LocalAddress.h"
#include "detect/RouteTrace.h"

namespace tarvelle {

bool AddressDetectors::DetectLocalAddress(std::string& address) {
  return tarvelle::DetectLocalAddress(log_, address);
}

std::string AddressDetectors::DetectRouteTraceAddress() {
  return tarvelle::DetectRouteTraceAddress(settings_, log_, pump_);
}

bool AddressDetectors::DetectWebPageAddress(std::string& address) {
  return tarvelle::DetectWebPageAddress(settings_, log_, pump_, webPage_, address);
}

}  // namespace tarvelle
