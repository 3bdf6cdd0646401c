// What a user does for rfc2136, end to end: `tarvelle-cli ddns add` with the TSIG secret on
// standard input, `ddns update`, and the record read back from a real BIND
// (tests/support/BindServer.h) in a network namespace of the test's own, where the address found
// is one given to the namespace's loopback.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/BindServer.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using namespace test;

TEST(Rfc2136Cli, ATargetAddedOnceKeepsTheRecordAtTheAddressFound) {
  TARVELLE_REQUIRE_NETNS();
  if (!BindInstalled())
    GTEST_SKIP() << "SKIPPED: named or dig is not installed (bind9, bind9-dnsutils)";
  TempDir dir;
  const std::string settings = dir.File("Settings.reg").string();
  auto out = RunInNewNetns(
      {"ip link set lo up", "ip addr add 61.2.3.4/32 dev lo", "ip addr add 10.53.0.1/32 dev lo"},
      [&]() -> std::string {
        BindServer bind("10.53.0.1", 53);
        if (!bind.Start())
          return "no server: " + bind.Error();
        std::string report;
        auto step = [&](const std::vector<std::string>& args,
                        const std::optional<std::string>& input = std::nullopt) {
          std::vector<std::string> argv{"--config", settings};
          argv.insert(argv.end(), args.begin(), args.end());
          ProcessResult result = RunCli(argv, input);
          report += "$";
          for (const std::string& arg : args)
            report += " " + arg;
          report += "\n" + std::to_string(result.status) + "\n" +
                    std::regex_replace(WithoutTimes(result.out),
                                       std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)"), "DATE") +
                    result.err;
        };
        step({"config", "Method", "0"});
        step({"ddns", "add", "own", "--service", "rfc2136", "--server", "10.53.0.1", "--zone",
              "example.test", "--host", "home.example.test", "--user", "tarvelle-key"},
             std::string(kBindKey256.secret) + "\n");
        step({"ddns", "update"});
        report += "dig: " + bind.Dig("home.example.test", "A") + "\n";
        step({"ddns"});
        // A key the server does not know stops the target, with the reason.
        step({"ddns", "edit", "own", "--user", "other-key"});
        step({"ddns", "update"});
        step({"ddns"});
        return report;
      });
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out,
            "$ config Method 0\n0\n"
            "$ ddns add own --service rfc2136 --server 10.53.0.1 --zone example.test --host "
            "home.example.test --user tarvelle-key\n0\n"
            "$ ddns update\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n"
            "動態 DNS 'own' 已指向 61.2.3.4 (NOERROR)\n"
            "dig: home.example.test.\t300\tIN\tA\t61.2.3.4\n"
            "$ ddns\n0\nown\trfc2136\thome.example.test\t61.2.3.4\tok\tDATE\n"
            "$ ddns edit own --user other-key\n0\n"
            "$ ddns update\n3\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n"
            "動態 DNS 'own' 已停止更新：伺服器不認得這把 TSIG 金鑰：金鑰名稱或演算法錯誤 (服務回答 "
            "BADKEY)；修改這個目標的設定後才會再更新\n1 個動態 DNS 目標未能更新\n"
            "$ ddns\n0\nown\trfc2136\thome.example.test\t61.2.3.4\tstopped:BADKEY\tDATE\n");
  // The secret shows nowhere.
  EXPECT_EQ(out->find(kBindKey256.secret), std::string::npos);
}

}  // namespace
}  // namespace tarvelle
