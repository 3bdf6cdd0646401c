#pragma once
// One HTTP exchange through libcurl, driven by an event pump: libcurl's sockets and its timer are
// handed to the pump, so the window keeps painting and other timers keep firing while the exchange
// runs. Every exchange is bounded: a time to connect, a time in all, and a body cap (the body is
// cut there and the exchange still counts as completed).
//
// HTTPS certificates are verified for the host name against the system's trust store, or the
// one SSL_CERT_FILE / SSL_CERT_DIR name, as for the mail's TLS sessions.
//
// Completed means a response arrived, whatever its status; anything else (name lookup, connection,
// time limit, a proxy that cannot be reached, a URL libcurl refuses) is a network error.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "1-core/EventPump.h"

namespace tarvelle {

struct HttpLimits {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds total{30000};
  std::size_t maxBodyBytes = 1024 * 1024;
};

struct HttpRequest {
  std::string url;  // http:// or https://; a port written in it is used
  bool post = false;
  // Another verb ("PUT", "PATCH", "DELETE"); empty: GET, or POST when `post`. The body is sent
  // with it when `post` or when it is not empty.
  std::string method;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent when `post`, or with `method`
  bool followRedirects = false;

  // Empty means a direct connection; proxies from the environment are never used.
  std::string proxy;
  // Used when `proxy` names no port of its own; 0 leaves libcurl's default.
  int proxyPort = 0;
  // Sent to the proxy (Basic) only when `sendProxyCredentials`.
  bool sendProxyCredentials = false;
  std::string proxyUser;
  std::string proxyPassword;

  std::string userAgent = "Tarvelle";
  HttpLimits limits;
};

struct HttpResponse {
  bool completed = false;  // a response arrived (any status)
  long status = 0;
  std::string body;      // at most limits.maxBodyBytes
  bool bodyCut = false;  // the body was longer and was cut at the cap
  std::string error;     // why it did not complete (libcurl's words)
};

// True when `url` is an http or https URL with a host that libcurl can parse.
bool IsHttpUrl(const std::string& url);

// Runs the exchange to its end, waiting through `pump`.
HttpResponse RunHttpTransfer(EventPump& pump, const HttpRequest& request);

}  // namespace tarvelle
