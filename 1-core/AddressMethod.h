#pragma once
// A way of finding the machine's public IPv4 address, and the rows that name them. The stored
// "Method" number picks one row; a number no row holds picks the first row (the local method). The
// real table is 2-detect/AddressMethodTable.h: a new method is one file with its AddressMethod
// and one row there.
//
// A method is made for one check and runs once. What must outlast a check (the carrier-grade NAT
// line, said once per run) comes in its MethodContext.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "1-core/ActivityLog.h"
#include "1-core/AppSettings.h"
#include "1-core/EventPump.h"

namespace tarvelle {

// The stored "Method" number of a method.
using AddressMethodId = std::int32_t;

// Hears of each address a method passed over (a private interface address, a private router);
// 2-detect/SharedAddressNotice.h is the real one.
class PassedAddressListener {
 public:
  virtual ~PassedAddressListener() = default;
  virtual void Passed(std::string_view address) = 0;
};

// What a method needs from the check that runs it.
struct MethodContext {
  const AppSettings& settings;
  ActivityLog& log;
  EventPump& pump;  // every wait runs through it
  PassedAddressListener& passedOver;
};

class AddressMethod {
 public:
  virtual ~AddressMethod() = default;
  // The address found, or the empty text. Writes its own progress lines to the log.
  virtual std::string FindAddress(const MethodContext& context) = 0;
};

struct MethodRow {
  AddressMethodId id;
  std::string_view name;  // for logs and the CLI: "local", "route-trace", ...
  std::function<std::unique_ptr<AddressMethod>()> make;
  // The method that must agree with a new address of this one while "ConfirmAddress" is 1; none
  // for the methods that read the machine's own interfaces and routers.
  std::optional<AddressMethodId> confirmedBy = std::nullopt;
};

// The row of `methods` whose id is `stored`, or the first row when none has it. `methods` is not
// empty.
const MethodRow& PickAddressMethod(std::span<const MethodRow> methods, std::int32_t stored);

// The address of the method "Method" picks, confirmed when it asks for that: while
// "ConfirmAddress" is 1, an address that differs from "CurrentAddress" is asked of the row's
// `confirmedBy` method too. The same address, or none from the second method (it could not be
// reached; the log says the address is unconfirmed), gives the first method's address. A different
// one gives the empty text and one line naming both addresses and their methods: nothing is
// stored or sent this check, and the next check asks again.
std::string FindConfirmedAddress(std::span<const MethodRow> methods, const MethodContext& context);

}  // namespace tarvelle
