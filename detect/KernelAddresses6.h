#pragma once
// The kernel's IPv6 interface addresses with what getifaddrs() leaves out: the address flags
// (temporary, deprecated, tentative ...) and lifetimes, asked over rtnetlink together with which
// interfaces are up. The answers are read in bounded pieces with a time limit, so a kernel that
// never finishes its list cannot hold the check.
#include <vector>

#include "detect/GlobalAddress6.h"

namespace tarvelle {

// Every IPv6 address in the kernel's order; false (and nothing listed) when the kernel could not be
// asked or its answer was not whole.
bool ListKernelAddresses6(std::vector<InterfaceAddress6>& addresses);

}  // namespace tarvelle
