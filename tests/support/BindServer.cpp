#include "tests/support/BindServer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>

namespace tarvelle::test {
namespace {

constexpr const char* kNamed = "/usr/sbin/named";
constexpr const char* kDig = "/usr/bin/dig";

std::string ZoneFile(const std::string& zone, const std::string& address) {
  return "$TTL 300\n@ IN SOA ns1." + zone + ". hostmaster." + zone +
         ". 1 3600 600 86400 300\n@ IN NS ns1." + zone + ".\nns1 IN A " + address + "\n";
}

std::string KeyClause(const BindKey& key) {
  return "key \"" + std::string(key.name) + "\" { algorithm " + key.algorithm + "; secret \"" +
         key.secret + "\"; };\n";
}

}  // namespace

bool BindInstalled() {
  return ::access(kNamed, X_OK) == 0 && ::access(kDig, X_OK) == 0;
}

BindServer::BindServer(const std::string& address, int port) : address_(address), port_(port) {
  if (!BindInstalled()) {
    error_ = "named or dig is not installed (bind9, bind9-dnsutils: scripts/install-deps.sh)";
    return;
  }
  const std::string dir = dir_.Path().string();
  std::string conf = "options {\n  directory \"" + dir + "\";\n  pid-file \"" + dir +
                     "/named.pid\";\n  session-keyfile \"" + dir +
                     "/session.key\";\n  managed-keys-directory \"" + dir +
                     "\";\n  listen-on port " + std::to_string(port) + " { " + address +
                     "; };\n  listen-on-v6 { none; };\n  recursion no;\n"
                     "  dnssec-validation no;\n  notify no;\n};\ncontrols { };\n";
  conf += KeyClause(kBindKey256) + KeyClause(kBindKey512);
  const std::string updaters =
      "allow-update { key " + std::string(kBindKey256.name) + "; key " + kBindKey512.name + "; };";
  for (const std::string zone : {"example.test", "sub.example.test", "refusing.test"}) {
    WriteFile(dir_.File(zone + ".zone"), ZoneFile(zone, address));
    conf += "zone \"" + zone + "\" { type primary; file \"" + dir + "/" + zone + ".zone\"; " +
            (zone == "refusing.test" ? "allow-update { none; };" : updaters) + " };\n";
  }
  WriteFile(dir_.File("named.conf"), conf);
}

BindServer::~BindServer() {
  Stop();
}

std::string BindServer::Server() const {
  return address_ + ":" + std::to_string(port_);
}

bool BindServer::Start() {
  if (!error_.empty())
    return false;
  // In the foreground, logging to standard error; one worker thread is plenty for a test.
  named_ = std::make_unique<ServerProcess>(
      std::vector<std::string>{kNamed, "-g", "-n", "1", "-c", dir_.File("named.conf").string()});
  if (!named_->Started() || !named_->WaitForOutput(" running\n", std::chrono::seconds(20))) {
    error_ = "named did not start: " + named_->Output();
    return false;
  }
  return true;
}

void BindServer::Stop() {
  named_.reset();
}

std::string BindServer::Dig(const std::string& name, const std::string& type) const {
  ProcessResult dug = RunProcess({kDig, "@" + address_, "-p", std::to_string(port_), "+norec",
                                  "+noall", "+answer", name, type});
  std::vector<std::string> lines;
  std::istringstream in(dug.out);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines)
    out.append(out.empty() ? "" : "\n").append(line);
  return dug.status == 0 ? out : "dig failed: " + dug.err + dug.out;
}

std::string BindServer::Log() const {
  return named_ ? named_->Output() : std::string();
}

}  // namespace tarvelle::test
