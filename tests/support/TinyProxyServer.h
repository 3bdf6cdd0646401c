#pragma once
// Debian's tinyproxy on a free loopback port, asking for Basic credentials, started and stopped by
// the test fixture. Tests skip when tinyproxy is not installed.
#include <memory>
#include <string>

#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvelle::test {

class TinyProxyServer {
 public:
  static bool Installed();

  TinyProxyServer(const std::string& user, const std::string& password);

  bool Started() const { return started_; }
  int Port() const { return port_; }
  std::string Output() const { return process_ ? process_->Output() : std::string(); }

 private:
  TempDir dir_;
  std::unique_ptr<ServerProcess> process_;
  int port_ = 0;
  bool started_ = false;
};

}  // namespace tarvelle::test

#define TARVELLE_REQUIRE_TINYPROXY()                                              \
  do {                                                                            \
    if (!::tarvelle::test::TinyProxyServer::Installed())                          \
      GTEST_SKIP() << "SKIPPED: needs tinyproxy (scripts/packages.txt lists it)"; \
  } while (0)
