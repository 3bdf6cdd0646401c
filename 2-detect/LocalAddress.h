#pragma once
// The local method: the first IPv4 address of an interface that is up, in the kernel's order,
// that IsInternetAddress (2-detect/PrivateAddress.h) accepts. Logs "取得 IP 資訊： %s" on success
// only; `notice` (the carrier-grade NAT notice), when given, hears of every address passed over
// when none is found.
#include <string>

#include "1-core/ActivityLog.h"
#include "1-core/AddressMethod.h"

namespace tarvelle {

bool DetectLocalAddress(ActivityLog& log, std::string& address,
                        PassedAddressListener* notice = nullptr);

class LocalAddressMethod final : public AddressMethod {
 public:
  std::string FindAddress(const MethodContext& context) override;
};

}  // namespace tarvelle
