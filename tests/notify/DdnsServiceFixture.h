#pragma once
// What the dynamic-DNS tests share: every service's host name, a fixture that runs a scripted
// HTTPS server in a network namespace of the test's own (where those names lead to loopback and
// only the test authority is trusted), and a target stored in a settings file of its own with
// what an updater works with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "1-core/ActivityLog.h"
#include "1-core/AppSettings.h"
#include "1-core/PollEventPump.h"
#include "1-core/SettingsStore.h"
#include "2-notify/DdnsTargets.h"
#include "tests/notify/DdnsTestTarget.h"
#include "tests/support/FixedClock.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"

namespace tarvelle::test {

inline const std::vector<std::string> kServiceHosts = {
    "dynupdate.no-ip.com", "www.duckdns.org",
    "ddns.example.test",   "api.dynu.com",
    "update.dedyn.io",     "dyn.dns.he.net",
    "api.cloudflare.com",  "api.digitalocean.com",
    "api.porkbun.com",     "dynamicdns.park-your-domain.com"};

inline std::tm At(int minute, int second) {
  return MakeTm(2026, 12, 6, 2, minute, second);
}

// One target stored in a settings file of its own, with what an updater works with.
struct StoredTarget {
  StoredTarget(const std::filesystem::path& file, const DdnsTarget& target) : store(file) {
    store.Update([&](SettingsDocument& document) {
      PutDdnsTarget(document, target);
      return true;
    });
  }
  StoredTarget(const std::filesystem::path& file, const std::string& service)
      : StoredTarget(file, Target(service)) {}
  SettingsStore store;
  AppSettings settings;
  FixedClock clock{At(0, 0), At(0, 0)};
  ActivityLog log{clock};
  PollEventPump pump;
};

class DdnsServiceFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    trusted_ = std::make_unique<TestAuthority>();
    stranger_ = std::make_unique<TestAuthority>("Somebody Else's Authority");
    std::vector<std::string> names;
    for (const std::string& host : kServiceHosts)
      names.push_back("DNS:" + host);
    good_ = trusted_->Issue("services", names);
    unknown_ = stranger_->Issue("unknown", names);
  }
  static void TearDownTestSuite() {
    trusted_.reset();
    stranger_.reset();
  }

  void SetUp() override {
    TARVELLE_REQUIRE_NETNS();
    if (!trusted_->Error().empty() || !stranger_->Error().empty())
      GTEST_SKIP() << "SKIPPED: " << trusted_->Error() << stranger_->Error();
  }

  // In a child inside a new namespace: the services' names on loopback, the test authority
  // trusted alone, an HTTPS server on port 443 answering `routes`; then `body`.
  std::string InNamespace(const std::string& routes, const ServerCertificate& certificate,
                          const std::function<std::string(HttpTestServer&)>& body) {
    auto out = RunInNewNetns({"ip link set lo up"}, [&]() -> std::string {
      if (!PointNamesAtLoopback(dir_.File("hosts"), kServiceHosts))
        return "no mount namespace";
      ::setenv("SSL_CERT_FILE", trusted_->AuthorityFile().c_str(), 1);
      ::setenv("SSL_CERT_DIR", dir_.Path().c_str(), 1);  // nothing trusted there
      HttpTestServer server(routes, 443, certificate.certificate.string(),
                            certificate.key.string());
      if (!server.Started())
        return "no server: " + server.Output();
      return body(server);
    });
    return out.value_or("the namespace's child failed");
  }

  TempDir dir_;
  static inline std::unique_ptr<TestAuthority> trusted_, stranger_;
  static inline ServerCertificate good_, unknown_;
};

}  // namespace tarvelle::test
