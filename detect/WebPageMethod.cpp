/*
 * Finds the public address by downloading a page and taking the first IPv4 address written in it.
 * The built-in page comes first; the user's Website is tried only when that download does not
 * complete. Both requests use the proxy settings and the source's limits. The result is true
 * whenever a page arrived, even if it held no address, so callers must also check the address
 * text.
 */
#include "detect/WebPageMethod.h"

#include "detect/PageAddressParser.h"

namespace tarvelle {
namespace {

HttpRequest PageRequest(const AppSettings& settings, const WebPageSource& source,
                        const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.followRedirects = true;
  request.proxy = settings.Proxy;
  request.proxyPort = settings.Port;
  // Proxy credentials go out only when a proxy user name is set.
  request.sendProxyCredentials = !settings.Username.empty();
  if (request.sendProxyCredentials) {
    request.proxyUser = settings.Username;
    request.proxyPassword = settings.Password;
  }
  request.limits = source.limits;
  return request;
}

}  // namespace

bool DetectWebPageAddress(const AppSettings& settings, ActivityLog& log, EventPump& pump,
                          const WebPageSource& source, std::string& address) {
  address.clear();
  log.AddLogLine("由遠端伺服器取得 IP 資訊...");
  // A built-in page that is not an http URL ends the method here, before the user's page is tried.
  if (!IsHttpUrl(source.builtInPage))
    return false;

  log.AddLogLine("網頁下載中...");
  HttpResponse page = RunHttpTransfer(pump, PageRequest(settings, source, source.builtInPage));
  if (!page.completed) {
    // The built-in page's failure is not reported: the user's own page is the fallback.
    if (!IsHttpUrl(settings.Website))
      return false;
    page = RunHttpTransfer(pump, PageRequest(settings, source, settings.Website));
    if (!page.completed) {
      log.AddLogLine("下載網頁發生問題！");
      return false;
    }
  }

  log.AddLogLine("解析 HTML...");
  address = ExtractAddressFromPage(page.body, page.bodyCut);
  if (!address.empty())
    log.AddLogLine("取得 IP 資訊： %s", address.c_str());
  return true;
}

}  // namespace tarvelle
