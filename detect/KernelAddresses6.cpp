/*
 * Lists the machine's IPv6 addresses straight from the kernel over a NETLINK_ROUTE socket. A link
 * dump first collects the indices of interfaces that are up; an AF_INET6 address dump then gives
 * one entry per address with its flags, lifetimes and whether its interface is up. Both dumps go
 * through Dump, which sends one request and walks the answer messages until the done marker. Any
 * failure in either dump returns false with an empty list, never a partial one.
 */
#include "detect/KernelAddresses6.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include "core/UniqueFd.h"

namespace tarvelle {
namespace {

constexpr std::size_t kReceiveBuffer = 64 * 1024;
// No machine lists this much; a longer answer is not read to its end.
constexpr std::size_t kMostAnswerBytes = 16 * 1024 * 1024;

// A two-second receive time-out makes a silent kernel end the dump as a failure instead of
// blocking; a bind failure returns the empty descriptor.
UniqueFd OpenRouteSocket() {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd)
    return fd;
  timeval limit{2, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_nl local{};
  // With nl_pid left at 0, the kernel picks this socket's port id.
  local.nl_family = AF_NETLINK;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    fd.Reset();
  return fd;
}

// Asks for a dump of `type` for `family` and hands each answer to `each`; false when the request
// could not be sent, the kernel reported an error, or the answer ended early or ran too long.
template <typename Request>
bool Dump(int fd, std::uint16_t type, unsigned char family, std::uint32_t sequence,
          const std::function<void(const nlmsghdr&)>& each) {
  // Header and body sit together in one buffer, sent as a single datagram.
  struct {
    nlmsghdr header;
    Request body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Request));
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
  // Both request bodies begin with the family.
  std::memset(&request.body, 0, sizeof request.body);
  // Both ifinfomsg and ifaddrmsg hold the family in their first byte.
  reinterpret_cast<unsigned char*>(&request.body)[0] = family;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
    return false;
  }
  std::vector<char> buffer(kReceiveBuffer);
  std::size_t total = 0;
  for (;;) {
    ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got <= 0)
      return false;  // error, or the time limit passed
    total += static_cast<std::size_t>(got);
    if (total > kMostAnswerBytes)
      return false;
    // An int because NLMSG_OK and NLMSG_NEXT count the bytes left down in place.
    int left = static_cast<int>(got);
    for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
      // Messages with another sequence number are skipped, so answers to the link dump (1) and the
      // address dump (2) never mix.
      if (header->nlmsg_seq != sequence)
        continue;
      if (header->nlmsg_type == NLMSG_DONE)
        return true;
      if (header->nlmsg_type == NLMSG_ERROR)
        return false;
      each(*header);
    }
  }
}

// Gives nothing on an incomplete dump, so the caller never takes every interface to be down.
std::optional<std::set<int>> InterfacesUp(int fd) {
  std::set<int> up;
  bool whole = Dump<ifinfomsg>(fd, RTM_GETLINK, AF_UNSPEC, 1, [&](const nlmsghdr& header) {
    // Messages too short to hold an ifinfomsg are skipped.
    if (header.nlmsg_type != RTM_NEWLINK || header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
      return;
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
    if ((link->ifi_flags & IFF_UP) != 0)
      up.insert(link->ifi_index);
  });
  if (!whole)
    return std::nullopt;
  return up;
}

}  // namespace

bool ListKernelAddresses6(std::vector<InterfaceAddress6>& addresses) {
  addresses.clear();
  UniqueFd fd = OpenRouteSocket();
  if (!fd)
    return false;
  const std::optional<std::set<int>> up = InterfacesUp(fd.get());
  if (!up)
    return false;
  bool whole = Dump<ifaddrmsg>(fd.get(), RTM_GETADDR, AF_INET6, 2, [&](const nlmsghdr& header) {
    if (header.nlmsg_type != RTM_NEWADDR || header.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
      return;
    const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(&header));
    if (message->ifa_family != AF_INET6)
      return;
    InterfaceAddress6 entry;
    // An index missing from the set, whether its interface is down or appeared after the link
    // dump, reads as not up.
    entry.interfaceUp = up->count(static_cast<int>(message->ifa_index)) != 0;
    // The header's eight-bit flags are kept unless an IFA_FLAGS attribute follows.
    entry.flags = message->ifa_flags;
    bool hasAddress = false;
    int length = static_cast<int>(IFA_PAYLOAD(&header));
    for (const rtattr* attribute = IFA_RTA(message); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
      const void* data = RTA_DATA(attribute);
      std::size_t size = RTA_PAYLOAD(attribute);
      // Only a 16-byte IFA_ADDRESS payload is taken; anything else leaves the entry without an
      // address.
      if (attribute->rta_type == IFA_ADDRESS && size == sizeof(in6_addr)) {
        char text[INET6_ADDRSTRLEN];
        if (::inet_ntop(AF_INET6, data, text, sizeof text) != nullptr) {
          entry.address = text;
          hasAddress = true;
        }
      } else if (attribute->rta_type == IFA_FLAGS && size == sizeof(std::uint32_t)) {
        std::memcpy(&entry.flags, data, sizeof entry.flags);  // the whole set, not just 8 bits
      } else if (attribute->rta_type == IFA_CACHEINFO && size == sizeof(ifa_cacheinfo)) {
        ifa_cacheinfo times;
        std::memcpy(&times, data, sizeof times);
        // Kept in seconds, as the kernel reports them.
        entry.preferredSeconds = times.ifa_prefered;
        entry.validSeconds = times.ifa_valid;
      }
    }
    // An entry without a readable address is dropped.
    if (hasAddress)
      addresses.push_back(std::move(entry));
  });
  if (!whole)
    addresses.clear();
  return whole;
}

}  // namespace tarvelle
