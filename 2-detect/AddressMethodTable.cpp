/*
 * Builds the fixed table of IPv4 address methods once, as a function-local static, and hands it
 * out as a span; each row's `make` returns a new method object of its type.
 */
#include "2-detect/AddressMethodTable.h"

#include <memory>

#include "2-detect/LocalAddress.h"
#include "2-detect/RouteTrace.h"
#include "2-detect/StunMethod.h"
#include "2-detect/WebPageMethod.h"

namespace tarvelle {
namespace {

template <typename Method>
std::unique_ptr<AddressMethod> Make() {
  return std::make_unique<Method>();
}

}  // namespace

std::span<const MethodRow> AllAddressMethods() {
  // The web-page and stun rows name each other's id in confirmedBy.
  static const MethodRow kMethods[] = {
      {.id = 0, .name = "local", .make = Make<LocalAddressMethod>},
      {.id = 1, .name = "route-trace", .make = Make<RouteTraceMethod>},
      {.id = 2, .name = "web-page", .make = Make<WebPageMethod>, .confirmedBy = 3},
      {.id = 3, .name = "stun", .make = Make<StunMethod>, .confirmedBy = 2},
  };
  return kMethods;
}

}  // namespace tarvelle
