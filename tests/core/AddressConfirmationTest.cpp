// A second source must agree: a new address from the web page is confirmed by STUN and the other
// way round, before anything is stored, mailed, published or sent to a dynamic-DNS target.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "1-core/MonitoringCycle.h"
#include "1-core/PollEventPump.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using Lines = std::vector<std::string>;

// Every step of a check the test looks at, in one place: the methods (local 0, web 2 confirmed by
// STUN 3, STUN confirmed by web), what reaches the groups, the publisher and the DNS targets.
struct Sources : Address6Finder,
                 PassedAddressListener,
                 MailGroupSource,
                 GroupMailer,
                 AddressPublisher,
                 DnsUpdater,
                 CycleView {
  std::map<std::string, std::string> finds;  // method name -> the address it finds
  Lines calls;                               // methods, then "mail", "publish", "dns" steps

  struct Method : AddressMethod {
    Method(Sources& sources, std::string name) : sources(sources), name(std::move(name)) {}
    Sources& sources;
    std::string name;
    std::string FindAddress(const MethodContext&) override {
      sources.calls.push_back(name);
      return sources.finds[name];
    }
  };
  MethodRow Row(AddressMethodId id, std::string_view name, std::optional<AddressMethodId> by) {
    return {.id = id,
            .name = name,
            .make = [this, name] { return std::make_unique<Method>(*this, std::string(name)); },
            .confirmedBy = by};
  }
  const std::vector<MethodRow> rows = {Row(0, "local", std::nullopt), Row(1, "trace", std::nullopt),
                                       Row(2, "web-page", 3), Row(3, "stun", 2)};

  std::string FindAddress6() override { return {}; }
  void Passed(std::string_view) override {}
  void RebuildGroups() override {}
  const std::vector<MailGroup>& Groups() const override { return groups; }
  MailResult SendGroupMail(SmtpSink&, const std::string& address, const std::string&,
                           const MailGroup&) override {
    calls.push_back("mail " + address);
    return MailResult::Sent;
  }
  void DestroyCurrentClient() override {}
  void PublishAddressOnline(const std::string& address) override {
    calls.push_back("publish " + address);
  }
  void UpdateDnsTargets(const std::string& address, const std::string&) override {
    calls.push_back("dns " + address);
  }
  void SetCountdownLabel(const std::string&) override {}
  void ShowCurrentAddress(const std::string&) override {}
  void RequestClose() override {}

  std::vector<MailGroup> groups = {[] {
    MailGroup group;
    group.name = "Home";
    group.enabled = 1;
    return group;
  }()};
};

class AddressConfirmationTest : public ::testing::Test {
 protected:
  AddressConfirmationTest() {
    settings.currentAddress = "61.2.3.4";
    settings.updateOnline = 1;
  }
  // The log's lines without their times.
  Lines Messages() const { return test::LogMessages(log); }

  test::TempDir dir;
  SettingsStore store{dir.File("Settings.reg")};
  AppSettings settings;
  FixedClock clock{std::tm{}, std::tm{}};
  ActivityLog log{clock};
  PollEventPump pump;
  Sources sources;
  MonitoringCycle cycle{CycleParts{store, settings, log, pump, sources.rows, sources, sources,
                                   sources, sources, sources, sources, sources}};
};

TEST_F(AddressConfirmationTest, ANewAddressIsUsedOnlyWhenTheOtherSourceAgreesOrCannotBeReached) {
  struct Case {
    const char* name;
    int method;
    int confirm;
    std::map<std::string, std::string> finds;
    Lines calls;
    std::string stored;
    std::string line;  // the confirmation's own line; empty for none
  };
  const Case cases[] = {
      {"web confirmed by stun",
       2,
       1,
       {{"web-page", "70.8.9.10"}, {"stun", "70.8.9.10"}},
       {"web-page", "stun", "mail 70.8.9.10", "publish 70.8.9.10", "dns 70.8.9.10"},
       "70.8.9.10",
       "以 stun 確認新位址 70.8.9.10..."},
      {"stun confirmed by web",
       3,
       1,
       {{"web-page", "70.8.9.10"}, {"stun", "70.8.9.10"}},
       {"stun", "web-page", "mail 70.8.9.10", "publish 70.8.9.10", "dns 70.8.9.10"},
       "70.8.9.10",
       "以 web-page 確認新位址 70.8.9.10..."},
      {"disagreement: nothing stored, mailed, published or sent",
       2,
       1,
       {{"web-page", "70.8.9.10"}, {"stun", "198.51.100.1"}},
       {"web-page", "stun"},
       "61.2.3.4",
       "位址不一致：web-page 得到 70.8.9.10，stun 得到 198.51.100.1；本次不更新，下次檢查再試"},
      {"stun unreachable: the page's address, said to be unconfirmed",
       2,
       1,
       {{"web-page", "70.8.9.10"}, {"stun", ""}},
       {"web-page", "stun", "mail 70.8.9.10", "publish 70.8.9.10", "dns 70.8.9.10"},
       "70.8.9.10",
       "無法以 stun 確認位址 70.8.9.10，仍使用 web-page 的結果"},
      {"unchanged address is not confirmed",
       2,
       1,
       {{"web-page", "61.2.3.4"}, {"stun", "198.51.100.1"}},
       {"web-page", "dns 61.2.3.4"},
       "61.2.3.4",
       ""},
      {"ConfirmAddress 0",
       2,
       0,
       {{"web-page", "70.8.9.10"}, {"stun", "198.51.100.1"}},
       {"web-page", "mail 70.8.9.10", "publish 70.8.9.10", "dns 70.8.9.10"},
       "70.8.9.10",
       ""},
      {"the local method is never confirmed",
       0,
       1,
       {{"local", "70.8.9.10"}, {"web-page", "198.51.100.1"}, {"stun", "198.51.100.1"}},
       {"local", "mail 70.8.9.10", "publish 70.8.9.10", "dns 70.8.9.10"},
       "70.8.9.10",
       ""},
  };
  for (const Case& c : cases) {
    settings.currentAddress = "61.2.3.4";
    store.WriteText(keys::kCurrentAddress, "61.2.3.4");
    settings.method = c.method;
    settings.confirmAddress = c.confirm;
    sources.finds = c.finds;
    sources.calls.clear();
    log.Clear();
    cycle.CheckAndNotify(false);
    EXPECT_EQ(sources.calls, c.calls) << c.name;
    EXPECT_EQ(settings.currentAddress, c.stored) << c.name;
    EXPECT_EQ(store.ReadText(keys::kCurrentAddress, ""), c.stored) << c.name;
    const Lines lines = Messages();
    const bool said = std::find(lines.begin(), lines.end(), c.line) != lines.end();
    EXPECT_EQ(said, !c.line.empty()) << c.name;
  }
}

// After a disagreement the next check asks both again, and goes on once they agree.
TEST_F(AddressConfirmationTest, TheNextCheckTriesAgain) {
  settings.method = 3;
  sources.finds = {{"stun", "198.51.100.1"}, {"web-page", "70.8.9.10"}};
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::NoAddress);
  sources.finds["web-page"] = "198.51.100.1";
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::Notified);
  EXPECT_EQ(settings.currentAddress, "198.51.100.1");
  EXPECT_EQ(sources.calls, (Lines{"stun", "web-page", "stun", "web-page", "mail 198.51.100.1",
                                  "publish 198.51.100.1", "dns 198.51.100.1"}));
}

}  // namespace
}  // namespace tarvelle
