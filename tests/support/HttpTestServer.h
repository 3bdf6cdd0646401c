#pragma once
// The tests' HTTP server (tests/support/http_test_server.py on /usr/bin/python3): answers from a
// JSON routes table (see the script for its fields) and keeps every request it received, as
// received.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvelle::test {

struct RecordedRequest {
  std::string requestLine;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The value of the first header of that name (case-insensitive); empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class HttpTestServer {
 public:
  // Starts on a port the system picks, or on `port`. Check Started() (ASSERT) before use.
  explicit HttpTestServer(const std::string& routesJson, int port = 0);
  // The same over TLS with this certificate and key (PEM files).
  HttpTestServer(const std::string& routesJson, int port, const std::string& certificate,
                 const std::string& key);

  bool Started() const { return port_ > 0; }
  int Port() const { return port_; }
  // http://127.0.0.1:PORT + path
  std::string Url(const std::string& path = "/") const;
  // Replaces the routes; later requests see the new table.
  void SetRoutes(const std::string& routesJson);
  // Every request so far, oldest first.
  std::vector<RecordedRequest> Requests() const;
  std::string Output() const { return process_ ? process_->Output() : std::string(); }

 private:
  TempDir dir_;
  std::unique_ptr<ServerProcess> process_;
  int port_ = 0;
};

}  // namespace tarvelle::test
