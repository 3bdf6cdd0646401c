// Whatever a datagram of the kernel's address listing holds: the messages and their attributes are
// read without going out of bounds, and an entry that comes out is an IPv6 address.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "2-detect/KernelAddresses6.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Received datagrams start aligned, as a vector's bytes do.
  const std::vector<unsigned char> datagram(data, data + size);
  tarvelle::ReadDumpPart(datagram, 7, [](const nlmsghdr& header) {
    std::optional<tarvelle::InterfaceAddress6> entry = tarvelle::ReadAddressMessage(header, {2});
    if (!entry)
      return;
    in6_addr address{};
    if (::inet_pton(AF_INET6, entry->address.c_str(), &address) != 1)
      std::abort();
  });
  return 0;
}
