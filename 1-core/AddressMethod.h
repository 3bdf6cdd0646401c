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
};

// The row of `methods` whose id is `stored`, or the first row when none has it. `methods` is not
// empty.
const MethodRow& PickAddressMethod(std::span<const MethodRow> methods, std::int32_t stored);

}  // namespace tarvelle
