#include "2-detect/KernelAddresses6.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "1-core/UniqueFd.h"

namespace tarvelle {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kReceiveBuffer = 64 * 1024;
// No machine lists this much; a longer answer is not read to its end.
constexpr std::size_t kMostAnswerBytes = 16 * 1024 * 1024;
constexpr std::chrono::milliseconds kListingTime{2000};

UniqueFd OpenRouteSocket() {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd)
    return fd;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    fd.Reset();
  return fd;
}

// Waits for the next datagram from the kernel until `deadline`; its length, or -1. Datagrams of
// other senders are dropped: only the kernel's answer is believed.
ssize_t ReceiveFromKernel(int fd, std::vector<unsigned char>& buffer,
                          SteadyClock::time_point deadline) {
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0)
      return -1;
    timeval limit{static_cast<time_t>(left.count() / 1000000),
                  static_cast<suseconds_t>(left.count() % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_nl from{};
    socklen_t fromSize = sizeof from;
    // With MSG_TRUNC the whole datagram's length comes back, so a cut one shows.
    ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC,
                             reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 || static_cast<std::size_t>(got) > buffer.size())
      return -1;
    if (from.nl_pid != 0)
      continue;
    return got;
  }
}

// Asks for a dump of `type` for `family` and hands each answer to `each`; false when the request
// could not be sent, or the answer was not whole within `deadline`.
template <typename Request>
bool Dump(int fd, std::uint16_t type, unsigned char family, std::uint32_t sequence,
          SteadyClock::time_point deadline, const std::function<void(const nlmsghdr&)>& each) {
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
  reinterpret_cast<unsigned char*>(&request.body)[0] = family;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
    return false;
  }
  std::vector<unsigned char> buffer(kReceiveBuffer);
  std::size_t total = 0;
  for (;;) {
    ssize_t got = ReceiveFromKernel(fd, buffer, deadline);
    if (got <= 0)
      return false;
    total += static_cast<std::size_t>(got);
    if (total > kMostAnswerBytes)
      return false;
    switch (ReadDumpPart({buffer.data(), static_cast<std::size_t>(got)}, sequence, each)) {
      case DumpPart::More:
        continue;
      case DumpPart::Done:
        return true;
      case DumpPart::Failed:
        return false;
    }
  }
}

std::optional<std::set<int>> InterfacesUp(int fd, SteadyClock::time_point deadline) {
  std::set<int> up;
  bool whole =
      Dump<ifinfomsg>(fd, RTM_GETLINK, AF_UNSPEC, 1, deadline, [&](const nlmsghdr& header) {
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

bool ListOnce(std::vector<InterfaceAddress6>& addresses, SteadyClock::time_point deadline) {
  addresses.clear();
  UniqueFd fd = OpenRouteSocket();
  if (!fd)
    return false;
  const std::optional<std::set<int>> up = InterfacesUp(fd.get(), deadline);
  if (!up)
    return false;
  bool whole =
      Dump<ifaddrmsg>(fd.get(), RTM_GETADDR, AF_INET6, 2, deadline, [&](const nlmsghdr& header) {
        if (std::optional<InterfaceAddress6> entry = ReadAddressMessage(header, *up))
          addresses.push_back(std::move(*entry));
      });
  if (!whole)
    addresses.clear();
  return whole;
}

}  // namespace

DumpPart ReadDumpPart(std::span<const unsigned char> datagram, std::uint32_t sequence,
                      const std::function<void(const nlmsghdr&)>& each) {
  // Messages are read in place; a datagram buffer is aligned for them.
  std::size_t at = 0;
  while (datagram.size() - at >= sizeof(nlmsghdr)) {
    const auto* header = reinterpret_cast<const nlmsghdr*>(datagram.data() + at);
    if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > datagram.size() - at)
      return DumpPart::Failed;  // a message that does not fit what holds it
    at = std::min<std::size_t>(datagram.size(), at + NLMSG_ALIGN(header->nlmsg_len));
    if (header->nlmsg_seq != sequence)
      continue;
    if (header->nlmsg_type == NLMSG_ERROR || (header->nlmsg_flags & NLM_F_DUMP_INTR) != 0)
      return DumpPart::Failed;
    if (header->nlmsg_type == NLMSG_DONE)
      return DumpPart::Done;
    each(*header);
  }
  return DumpPart::More;
}

std::optional<InterfaceAddress6> ReadAddressMessage(const nlmsghdr& header,
                                                    const std::set<int>& up) {
  if (header.nlmsg_type != RTM_NEWADDR || header.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
    return std::nullopt;
  const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(&header));
  if (message->ifa_family != AF_INET6)
    return std::nullopt;
  InterfaceAddress6 entry;
  entry.interfaceUp = up.count(static_cast<int>(message->ifa_index)) != 0;
  entry.flags = message->ifa_flags;
  std::string address, local;
  int length = static_cast<int>(IFA_PAYLOAD(&header));
  for (const rtattr* attribute = IFA_RTA(message); RTA_OK(attribute, length);
       attribute = RTA_NEXT(attribute, length)) {
    const void* data = RTA_DATA(attribute);
    std::size_t size = RTA_PAYLOAD(attribute);
    if ((attribute->rta_type == IFA_ADDRESS || attribute->rta_type == IFA_LOCAL) &&
        size == sizeof(in6_addr)) {
      char text[INET6_ADDRSTRLEN];
      if (::inet_ntop(AF_INET6, data, text, sizeof text) != nullptr)
        (attribute->rta_type == IFA_LOCAL ? local : address) = text;
    } else if (attribute->rta_type == IFA_FLAGS && size == sizeof(std::uint32_t)) {
      std::memcpy(&entry.flags, data, sizeof entry.flags);  // the whole set, not just 8 bits
    } else if (attribute->rta_type == IFA_CACHEINFO && size == sizeof(ifa_cacheinfo)) {
      ifa_cacheinfo times;
      std::memcpy(&times, data, sizeof times);
      entry.preferredSeconds = times.ifa_prefered;
      entry.validSeconds = times.ifa_valid;
    }
  }
  // With a peer, IFA_ADDRESS names the far end and IFA_LOCAL this one.
  entry.address = !local.empty() ? local : address;
  if (entry.address.empty())
    return std::nullopt;
  return entry;
}

bool ListKernelAddresses6(std::vector<InterfaceAddress6>& addresses) {
  const SteadyClock::time_point deadline = SteadyClock::now() + kListingTime;
  // A second try for a list that changed while it was read.
  return ListOnce(addresses, deadline) || ListOnce(addresses, deadline);
}

}  // namespace tarvelle
