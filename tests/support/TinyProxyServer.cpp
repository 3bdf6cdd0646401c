#include "tests/support/TinyProxyServer.h"

#include <unistd.h>

namespace tarvelle::test {

bool TinyProxyServer::Installed() {
  return ::access("/usr/bin/tinyproxy", X_OK) == 0;
}

TinyProxyServer::TinyProxyServer(const std::string& user, const std::string& password) {
  port_ = UnusedLoopbackPort();
  if (port_ == 0)
    return;
  WriteFile(dir_.File("tinyproxy.conf"), "Port " + std::to_string(port_) +
                                             "\n"
                                             "Listen 127.0.0.1\n"
                                             "Timeout 30\n"
                                             "MaxClients 20\n"
                                             "Allow 127.0.0.1\n"
                                             "LogLevel Info\n"
                                             "BasicAuth " +
                                             user + " " + password + "\n");
  process_ = std::make_unique<ServerProcess>(std::vector<std::string>{
      "/usr/bin/tinyproxy", "-d", "-c", dir_.File("tinyproxy.conf").string()});
  started_ = process_->Started() &&
             process_->WaitForOutput("Accepting connections", std::chrono::seconds(10));
}

}  // namespace tarvelle::test
