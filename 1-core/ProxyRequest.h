#pragma once
// "Proxy" as every HTTP exchange of the program uses it: the proxy and its port, and its
// credentials only when "Username" is set. Proxies named in the environment are never used.
#include "1-core/AppSettings.h"
#include "1-core/HttpTransfer.h"

namespace tarvelle {

inline void UseProxySettings(const AppSettings& settings, HttpRequest& request) {
  request.proxy = settings.Proxy;
  request.proxyPort = settings.Port;
  request.sendProxyCredentials = !settings.Username.empty();
  if (request.sendProxyCredentials) {
    request.proxyUser = settings.Username;
    request.proxyPassword = settings.Password;
  }
}

}  // namespace tarvelle
