#pragma once
// Every way a check can find the IPv4 address, one row each: the number "Method" stores for it,
// its name, and how to make it (1-core/AddressMethod.h). The rows are in the order of their
// numbers, from 0 up without a gap, and the first is the local method, which a stored number of no
// row picks. A new method is its own file with an AddressMethod and one row here.
#include <span>

#include "1-core/AddressMethod.h"

namespace tarvelle {

std::span<const MethodRow> AllAddressMethods();

}  // namespace tarvelle
