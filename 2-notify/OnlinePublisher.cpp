#include "2-notify/OnlinePublisher.h"

#include <cstdio>

namespace tarvelle {

std::string PublishingUrl(std::string_view base, std::string_view account,
                          std::string_view address) {
  std::string path;
  path.append("/").append(account).append("/").append(address).append(".aspx");
  std::string url(base);
  for (unsigned char c : path) {
    // Besides what no request line may carry, "#" and "?" would end the path there: the
    // address after them would never reach the service.
    if (c <= 0x20 || c == 0x7f || c == '#' || c == '?') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    } else {
      url += static_cast<char>(c);
    }
  }
  return url;
}

void OnlinePublisher::PublishAddressOnline(const std::string& address) {
  HttpRequest request;
  request.url = PublishingUrl(service_.baseUrl, settings_.updateMail, address);
  request.post = true;
  request.headers = {"Content-Type: application/x-www-form-urlencoded"};
  request.body = std::string("<RequestStockPrice Symbol='") + "'/>";
  request.limits = service_.limits;
  HttpResponse response = RunHttpTransfer(pump_, request);
  // The completion line follows the failure line too: it says that publishing has ended, not
  // that it worked, and the log has always read that way. Do not make it an else.
  if (!response.completed)
    log_.AddLogLine("Tarvelle 網站資料更新失敗！");
  log_.AddLogLine("Tarvelle 網站資料更新完畢！");
}

}  // namespace tarvelle
