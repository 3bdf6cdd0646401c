#include "2-detect/SharedAddressNotice.h"

#include <string>

#include "2-detect/PrivateAddress.h"

namespace tarvelle {

void SharedAddressNotice::Passed(std::string_view address) {
  if (said_ || !IsSharedAddress(address))
    return;
  said_ = true;
  const std::string text(address);
  // While the IPv6 address is not watched, the line points to the switch that watches it.
  const char* hint =
      settings_.ipv6 != 0 ? "" : "；開啟「同時監看 IPv6 位址」可改用本機的 IPv6 位址";
  log_.AddLogLine(
      "偵測到電信業者的共用位址 %s：此線路位於 CGNAT 之後，外部無法經由 IPv4 位址連到本機%s",
      text.c_str(), hint);
}

}  // namespace tarvelle
