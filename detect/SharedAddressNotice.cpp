/*
 * Logs a single notice per object, the first time an address passes IsSharedAddress. The wording
 * depends on whether IPv6 watching is on. Once said_ is set, later calls return at once.
 */
#include "detect/SharedAddressNotice.h"

#include <string>

#include "detect/PrivateAddress.h"

namespace tarvelle {

void SharedAddressNotice::Passed(std::string_view address) {
  if (said_ || !IsSharedAddress(address))
    return;
  said_ = true;
  const std::string text(address);
  if (settings_.IPv6 != 0) {
    log_.AddLogLine(
        "偵測到電信業者的共用位址 %s：此線路位於 CGNAT 之後，外部無法經由 IPv4 位址連到本機",
        text.c_str());
  } else {
    log_.AddLogLine(
        "偵測到電信業者的共用位址 %s：此線路位於 CGNAT 之後，外部無法經由 IPv4 位址連到本機；"
        "開啟「同時監看 IPv6 位址」可改用本機的 IPv6 位址",
        text.c_str());
  }
}

}  // namespace tarvelle
