#include "2-detect/GlobalAddress6.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>

#include <tuple>
#include <vector>

#include "2-detect/KernelAddresses6.h"

namespace tarvelle {
namespace {

constexpr std::uint32_t kUnusableFlags =
    IFA_F_TEMPORARY | IFA_F_DEPRECATED | IFA_F_TENTATIVE | IFA_F_DADFAILED;

bool IsGlobalUnicast(const std::string& text) {
  in6_addr address{};
  if (::inet_pton(AF_INET6, text.c_str(), &address) != 1)
    return false;
  return (address.s6_addr[0] & 0xE0) == 0x20;  // 2000::/3
}

bool Usable(const InterfaceAddress6& candidate) {
  // A preferred lifetime run out is deprecation whether or not the flag has been set yet.
  return candidate.interfaceUp && (candidate.flags & kUnusableFlags) == 0 &&
         candidate.preferredSeconds != 0 && IsGlobalUnicast(candidate.address);
}

}  // namespace

std::string ChooseGlobalAddress6(std::span<const InterfaceAddress6> addresses) {
  const InterfaceAddress6* best = nullptr;
  for (const InterfaceAddress6& candidate : addresses) {
    if (!Usable(candidate))
      continue;
    // Strictly longer only: of two equal ones the first in the kernel's order stays.
    if (best == nullptr || std::tie(candidate.validSeconds, candidate.preferredSeconds) >
                               std::tie(best->validSeconds, best->preferredSeconds)) {
      best = &candidate;
    }
  }
  return best != nullptr ? best->address : std::string();
}

std::string DetectGlobalAddress6(ActivityLog& log) {
  std::vector<InterfaceAddress6> addresses;
  if (!ListKernelAddresses6(addresses))
    return {};
  std::string address = ChooseGlobalAddress6(addresses);
  if (!address.empty())
    log.AddLogLine("取得 IPv6 位址： %s", address.c_str());
  return address;
}

}  // namespace tarvelle
