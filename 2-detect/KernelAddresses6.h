#pragma once
// The kernel's IPv6 interface addresses with what getifaddrs() leaves out: the address flags
// (temporary, deprecated, tentative ...) and lifetimes, asked over rtnetlink together with which
// interfaces are up. Only the kernel's answers are read, in bounded pieces and within 2 s in all,
// so a listing that never ends cannot hold the check; a list that changed while it was read is
// asked for once more.
#include <linux/netlink.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "2-detect/GlobalAddress6.h"

namespace tarvelle {

// Every IPv6 address in the kernel's order; false (and nothing listed) when the kernel could not be
// asked or its answer was not whole.
bool ListKernelAddresses6(std::vector<InterfaceAddress6>& addresses);

// The pieces of the listing, apart for the tests.
enum class DumpPart {
  More,    // the answer goes on in the next datagram
  Done,    // the answer ended
  Failed,  // an error, a message that does not fit, or a list that changed while it was read
};

// One datagram of the answer to the request numbered `sequence`: hands each of its messages to
// `each`; messages of other requests are passed over.
DumpPart ReadDumpPart(std::span<const unsigned char> datagram, std::uint32_t sequence,
                      const std::function<void(const nlmsghdr&)>& each);

// An RTM_NEWADDR message of an IPv6 address as an entry (interfaces in `up` are up); nothing for
// any other message. Of a point-to-point address the local end, not the peer.
std::optional<InterfaceAddress6> ReadAddressMessage(const nlmsghdr& header,
                                                    const std::set<int>& up);

}  // namespace tarvelle
