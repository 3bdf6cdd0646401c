#pragma once
// "Proxy" as every HTTP exchange of the program uses it: the proxy and its port, and its
// credentials only when "Username" is set. Proxies named in the environment are never used.
#include "1-core/AppSettings.h"
#include "1-core/HttpTransfer.h"

namespace tarvelle {

inline void UseProxySettings(const AppSettings& settings, HttpRequest& request) {
  request.proxy = settings.proxy;
  request.proxyPort = settings.port;
  request.sendProxyCredentials = !settings.username.empty();
  if (request.sendProxyCredentials) {
    request.proxyUser = settings.username;
    request.proxyPassword = settings.password;
  }
}

}  // namespace tarvelle
