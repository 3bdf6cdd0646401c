/*
 * Finds this machine's IPv4 address among its own interfaces. getifaddrs() lists them, and the
 * first IPv4 entry that is up and that IsInternetAddress accepts is logged and returned. The
 * refused addresses are kept, and the listener hears of them only when the walk finds nothing.
 */
#include "2-detect/LocalAddress.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>
#include <vector>

#include "2-detect/DottedAddress.h"
#include "2-detect/PrivateAddress.h"

namespace tarvelle {

bool DetectLocalAddress(ActivityLog& log, std::string& address, PassedAddressListener* notice) {
  address.clear();
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    return false;
  // Frees the list on every return path, the early success included.
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
  // Told only when nothing is found: beside a public address, a shared one is some private
  // network's (a VPN's), not the line's.
  std::vector<std::string> passedOver;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET)
      continue;
    if ((it->ifa_flags & IFF_UP) == 0)
      continue;
    std::string text = DottedAddress(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr);
    if (!IsInternetAddress(text)) {
      passedOver.push_back(text);
      continue;
    }
    address = text;
    log.AddLogLine("取得 IP 資訊： %s", address.c_str());
    return true;
  }
  for (const std::string& text : passedOver) {
    if (notice != nullptr)
      notice->Passed(text);
  }
  return false;
}

std::string LocalAddressMethod::FindAddress(const MethodContext& context) {
  std::string address;
  // The bool result is dropped: DetectLocalAddress clears `address` first, so the empty text
  // stands for nothing found.
  DetectLocalAddress(context.log, address, &context.passedOver);
  return address;
}

}  // namespace tarvelle
