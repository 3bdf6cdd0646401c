#include "2-detect/WebPageMethod.h"

#include <set>

#include "1-core/ProxyRequest.h"
#include "2-detect/PageAddressParser.h"

namespace tarvelle {
namespace {

HttpRequest PageRequest(const AppSettings& settings, const WebPageSource& source,
                        const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.followRedirects = true;
  UseProxySettings(settings, request);
  request.limits = source.limits;
  return request;
}

// Through a proxy, these answers are most likely the proxy's own error page, not the site's: 401 or
// 407 when it refused the credentials (tinyproxy answers wrong ones with 401), 5xx when it could
// not reach the site. Such a page holds no address of ours, so it counts as a failed fetch. A page
// fetched directly is the site's own and is read whatever its status.
bool Fetched(const AppSettings& settings, const HttpResponse& page) {
  if (!page.completed)
    return false;
  if (settings.proxy.empty())
    return true;
  return page.status != 401 && page.status != 407 && page.status < 500;
}

// True the first time `file` is named in this process: one line says the library is missing, later
// checks only show the failed download (they still try it, so installing libcurl needs no restart).
bool FirstReportOf(const std::string& file) {
  static std::set<std::string> reported;
  return reported.insert(file).second;
}

// The page's Internet address, or the empty text with one line that says why: the address passed
// over, or that the page held none.
std::string ReadPage(ActivityLog& log, const HttpResponse& page) {
  log.AddLogLine("解析 HTML...");
  std::string passedOver;
  std::string address = ExtractAddressFromPage(page.body, page.bodyCut, &passedOver);
  if (address.empty() && !passedOver.empty())
    log.AddLogLine("%s 不是網際網路位址", passedOver.c_str());
  else if (address.empty())
    log.AddLogLine("網頁中找不到網際網路位址");
  return address;
}

}  // namespace

bool DetectWebPageAddress(const AppSettings& settings, ActivityLog& log, EventPump& pump,
                          const WebPageSource& source, std::string& address) {
  address.clear();
  log.AddLogLine("由遠端伺服器取得 IP 資訊...");
  // One load of libcurl for both fetches; it is let go when the method returns.
  CurlHold curl(source.curlLibrary);
  if (curl.Library() == nullptr) {
    if (FirstReportOf(source.curlLibrary))
      log.AddLogLine("無法載入 %s", source.curlLibrary.c_str());
    log.AddLogLine("下載網頁發生問題！");
    return false;
  }
  if (!IsHttpUrl(source.builtInPage))
    return false;

  log.AddLogLine("網頁下載中...");
  HttpResponse page = RunHttpTransfer(pump, PageRequest(settings, source, source.builtInPage));
  // The built-in page's failed fetch is not reported: the user's own page is the fallback.
  if (Fetched(settings, page))
    address = ReadPage(log, page);
  if (address.empty()) {
    if (!IsHttpUrl(settings.website))
      return false;
    page = RunHttpTransfer(pump, PageRequest(settings, source, settings.website));
    if (!Fetched(settings, page)) {
      log.AddLogLine("下載網頁發生問題！");
      return false;
    }
    address = ReadPage(log, page);
    if (address.empty())
      return false;
  }
  log.AddLogLine("取得 IP 資訊： %s", address.c_str());
  return true;
}

std::string WebPageMethod::FindAddress(const MethodContext& context) {
  std::string address;
  DetectWebPageAddress(context.settings, context.log, context.pump, WebPageSource{}, address);
  return address;
}

}  // namespace tarvelle
