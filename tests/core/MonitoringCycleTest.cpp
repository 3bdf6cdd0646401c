#include "1-core/MonitoringCycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "1-core/PollEventPump.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using namespace std::chrono_literals;

// A method table of the real methods' numbers whose every method finds `address` and records its
// row's name; also the IPv6 step and the listener the methods are given.
struct FakeMethods : Address6Finder, PassedAddressListener {
  explicit FakeMethods(ActivityLog& log) : log(log) {}
  ActivityLog& log;
  std::string address;   // what every method finds
  std::string address6;  // the global IPv6 address found
  std::vector<std::string> calls;
  std::function<void()> during;  // runs inside detection (a user pressing buttons meanwhile)

  struct Method : AddressMethod {
    Method(FakeMethods& fake, std::string_view name) : fake(fake), name(name) {}
    FakeMethods& fake;
    std::string_view name;
    std::string FindAddress(const MethodContext& context) override {
      fake.calls.emplace_back(name);
      if (fake.during)
        fake.during();
      if (!fake.address.empty())
        context.log.AddLogLine("取得 IP 資訊： %s", fake.address.c_str());
      return fake.address;
    }
  };
  MethodRow Row(AddressMethodId id, std::string_view name) {
    return {.id = id, .name = name, .make = [this, name] {
              return std::make_unique<Method>(*this, name);
            }};
  }
  const std::vector<MethodRow> rows = {Row(0, "local"), Row(1, "trace"), Row(2, "web")};

  std::string FindAddress6() override {
    calls.push_back("ipv6");
    if (!address6.empty())
      log.AddLogLine("取得 IPv6 位址： %s", address6.c_str());
    return address6;
  }
  void Passed(std::string_view /*address*/) override {}
};

struct FakeGroups : MailGroupSource {
  std::vector<MailGroup> groups;
  int rebuilds = 0;
  void RebuildGroups() override { ++rebuilds; }
  const std::vector<MailGroup>& Groups() const override { return groups; }
};

enum class Ending { Normal, ServerClosesLater, Never, ConnectFails, Throws };

struct FakeMailer : GroupMailer {
  explicit FakeMailer(EventPump& pump) : pump(pump) {}
  EventPump& pump;
  Ending ending = Ending::Normal;
  std::vector<std::string> mailed;  // "name->address", "name->address/address6"
  int destroyed = 0;
  std::function<void()> during;
  std::map<std::string, MailResult> results;  // by group name; Sent when not named
  std::string status = "250 ok 100%";         // the server's reply the mail reports

  MailResult SendGroupMail(SmtpSink& sink, const std::string& address, const std::string& address6,
                           const MailGroup& group) override {
    if (ending == Ending::Throws)
      throw std::runtime_error("out of memory");
    if (ending == Ending::ConnectFails) {
      sink.OnStatus("無法連線到遠端伺服器");
      return MailResult::PassingFailure;
    }
    mailed.push_back(group.name + "->" + address + (address6.empty() ? "" : "/" + address6));
    sink.OnConnected();
    sink.OnStatus(status);
    if (during)
      during();
    if (ending == Ending::Normal)
      sink.OnDisconnected();
    if (ending == Ending::ServerClosesLater) {
      pump.StartTimer(
          20ms, [&sink] { sink.OnDisconnected(); }, false);
    }
    auto result = results.find(group.name);
    return result == results.end() ? MailResult::Sent : result->second;
  }
  void DestroyCurrentClient() override { ++destroyed; }
};

struct FakePublisher : AddressPublisher {
  explicit FakePublisher(ActivityLog& log) : log(log) {}
  ActivityLog& log;
  std::vector<std::string> published;
  void PublishAddressOnline(const std::string& address) override {
    published.push_back(address);
    log.AddLogLine("Tarvelle 網站資料更新完畢！");
  }
};

// Writes one line per call, so the log shows where in a check the targets are updated.
struct FakeDns : DnsUpdater {
  explicit FakeDns(ActivityLog& log) : log(log) {}
  ActivityLog& log;
  std::vector<std::string> calls;
  void UpdateDnsTargets(const std::string& address, const std::string& address6) override {
    calls.push_back(address + (address6.empty() ? "" : "/" + address6));
    log.AddLogLine("DNS %s", calls.back().c_str());
  }
};

struct FakeView : CycleView {
  std::vector<std::string> labels;
  std::string shown;
  std::string shown6;
  int closeRequests = 0;
  void SetCountdownLabel(const std::string& text) override { labels.push_back(text); }
  void ShowCurrentAddress(const std::string& address) override { shown = address; }
  void ShowCurrentAddress6(const std::string& address6) override { shown6 = address6; }
  void RequestClose() override { ++closeRequests; }
  // "start"/"end" of each check as the window hears of them.
  std::vector<std::string> checks;
  void OnCheckStarted() override { checks.push_back("start"); }
  void OnCheckEnded() override { checks.push_back("end"); }
  // "BEFORE -> NOW" for each changed address the window hears of ("v6 " before the IPv6 ones).
  std::vector<std::string> changes;
  void OnAddressChanged(const std::string& before, const std::string& now) override {
    changes.push_back(before + " -> " + now);
  }
  void OnAddress6Changed(const std::string& before, const std::string& now) override {
    changes.push_back("v6 " + before + " -> " + now);
  }
};

int Count(const std::string& text, char c) {
  return static_cast<int>(std::count(text.begin(), text.end(), c));
}

MailGroup Group(std::string name, bool enabled) {
  MailGroup g;
  g.name = std::move(name);
  g.enabled = enabled ? 1 : 0;
  return g;
}

class MonitoringCycleTest : public ::testing::Test {
 protected:
  MonitoringCycleTest() { cycle.SetMailWait(3s); }

  std::vector<std::string> Messages() const { return test::LogMessages(log); }

  test::TempDir dir;
  SettingsStore store{dir.File("Settings.reg")};
  AppSettings settings;
  FixedClock clock{std::tm{}, std::tm{}};
  ActivityLog log{clock};
  PollEventPump pump;
  FakeMethods methods{log};
  FakeGroups groups;
  FakeMailer mailer{pump};
  FakePublisher publisher{log};
  FakeDns dns{log};
  FakeView view;
  MonitoringCycle cycle{CycleParts{store, settings, log, pump, methods.rows, methods, methods,
                                   groups, mailer, publisher, dns, view}};
};

TEST_F(MonitoringCycleTest, ChangedAddressIsStoredMailedAndPublished) {
  settings.currentAddress = "61.2.3.4";
  settings.updateOnline = 1;
  groups.groups = {Group("Office", true), Group("Off", false), Group("Home", true)};
  methods.address = "61.2.3.5";
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::Notified);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "正在檢查 IP 位址...",
                            "取得 IP 資訊： 61.2.3.5",
                            "IP 已改變 (原IP： 61.2.3.4, 新IP： 61.2.3.5)",
                            "處理 'Office' 郵件群組...",
                            "連線到 SMTP 伺服器",
                            "250 ok 100%",
                            "中斷與 SMTP 伺服器連線",
                            "處理 'Home' 郵件群組...",
                            "連線到 SMTP 伺服器",
                            "250 ok 100%",
                            "中斷與 SMTP 伺服器連線",
                            "Tarvelle 網站資料更新完畢！",
                            "DNS 61.2.3.5",
                            "IP更新完成",
                        }));
  EXPECT_EQ(methods.calls, std::vector<std::string>{"web"});
  EXPECT_EQ(groups.rebuilds, 1);
  EXPECT_EQ(mailer.mailed, (std::vector<std::string>{"Office->61.2.3.5", "Home->61.2.3.5"}));
  EXPECT_EQ(mailer.destroyed, 2);
  EXPECT_EQ(publisher.published, std::vector<std::string>{"61.2.3.5"});
  EXPECT_EQ(dns.calls, std::vector<std::string>{"61.2.3.5"});
  EXPECT_EQ(store.ReadText("CurrentAddress", ""), "61.2.3.5");
  EXPECT_EQ(settings.currentAddress, "61.2.3.5");
  EXPECT_EQ(view.shown, "61.2.3.5");
  EXPECT_EQ(view.closeRequests, 0);
}

TEST_F(MonitoringCycleTest, EveryAddressFoundGoesToTheHistoryAndAFailedWriteOnlySaysSo) {
  const std::string before = std::getenv("XDG_STATE_HOME");
  ::setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
  settings.ipv6 = 1;
  methods.address = "61.2.3.4";
  methods.address6 = "2001:db8::1";
  clock.Set(std::tm{}, test::MakeTm(2026, 1, 1, 0, 0, 0));
  cycle.CheckAndNotify(false);
  clock.Set(std::tm{}, test::MakeTm(2026, 1, 1, 0, 2, 0));
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::Unchanged);
  EXPECT_EQ(test::ReadFile(dir.File("tarvelle/history")),
            "ipv4 61.2.3.4 1767225600 1767225720\nipv6 2001:db8::1 1767225600 1767225720\n");

  // A state folder that cannot hold it: the check still stores and mails the new address.
  test::WriteFile(dir.File("blocked"), "");
  ::setenv("XDG_STATE_HOME", dir.File("blocked").c_str(), 1);
  groups.groups = {Group("Office", true)};
  methods.address = "61.2.3.5";
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::Notified);
  ::setenv("XDG_STATE_HOME", before.c_str(), 1);
  std::vector<std::string> messages = Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "無法寫入 IP 位址紀錄"), 1);
  EXPECT_EQ(mailer.mailed.size(), 1u);
  EXPECT_EQ(settings.currentAddress, "61.2.3.5");
}

TEST_F(MonitoringCycleTest, FirstCheckWithoutStoredAddressShowsAnEmptyPrevious) {
  methods.address = "61.2.3.4";
  cycle.CheckAndNotify(false);
  EXPECT_EQ(Messages()[2], "IP 已改變 (原IP： , 新IP： 61.2.3.4)");
}

// The window shows a desktop notification for what it hears of: a changed address, never the same
// one sent again by notify-now, and an IPv6 address only while it is watched.
TEST_F(MonitoringCycleTest, TheViewHearsOfEachChangedAddress) {
  settings.ipv6 = 1;
  settings.currentAddress6 = "2001:db8::1";
  methods.address = "61.2.3.4";
  methods.address6 = "2001:db8::1";
  cycle.CheckAndNotify(false);  // the first address: none before it
  cycle.CheckAndNotify(true);   // notify-now, nothing changed
  methods.address6 = "2001:db8::2";
  cycle.CheckAndNotify(false);
  settings.ipv6 = 0;
  methods.address6 = "2001:db8::3";
  cycle.CheckAndNotify(false);
  EXPECT_EQ(view.changes,
            (std::vector<std::string>{" -> 61.2.3.4", "v6 2001:db8::1 -> 2001:db8::2"}));
}

TEST_F(MonitoringCycleTest, UnchangedTimerCheckOnlySaysSoAndMayExit) {
  settings.currentAddress = "61.2.3.4";
  settings.autoExit = 1;
  settings.updateOnline = 1;
  groups.groups = {Group("Office", true)};
  methods.address = "61.2.3.4";
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::Unchanged);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"正在檢查 IP 位址...", "取得 IP 資訊： 61.2.3.4",
                                                  "IP 位址沒有改變", "DNS 61.2.3.4"}));
  // A target whose earlier try failed is retried even though the address did not change.
  EXPECT_EQ(dns.calls, std::vector<std::string>{"61.2.3.4"});
  EXPECT_TRUE(mailer.mailed.empty());
  EXPECT_TRUE(publisher.published.empty());
  EXPECT_FALSE(store.ReadAll().Find("CurrentAddress"));
  EXPECT_EQ(view.closeRequests, 1);
}

TEST_F(MonitoringCycleTest, ForcedCheckNotifiesAnUnchangedAddressAndNeverExits) {
  settings.currentAddress = "61.2.3.4";
  settings.autoExit = 1;
  settings.updateOnline = 1;
  groups.groups = {Group("Office", true)};
  methods.address = "61.2.3.4";
  EXPECT_EQ(cycle.CheckAndNotify(true), CheckOutcome::Notified);
  std::vector<std::string> messages = Messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.starts_with("IP 已改變"); }),
            0);
  EXPECT_EQ(messages.back(), "IP更新完成");
  EXPECT_EQ(mailer.mailed, std::vector<std::string>{"Office->61.2.3.4"});
  // Notify-now mails again but leaves a target that holds the address alone.
  EXPECT_EQ(dns.calls, std::vector<std::string>{"61.2.3.4"});
  EXPECT_EQ(publisher.published.size(), 1u);
  EXPECT_EQ(store.ReadText("CurrentAddress", ""), "61.2.3.4");  // written again
  EXPECT_EQ(view.closeRequests, 0);
}

TEST_F(MonitoringCycleTest, NoAddressStopsTheCheckWithoutExiting) {
  settings.currentAddress = "61.2.3.4";
  settings.autoExit = 1;
  settings.updateOnline = 1;
  groups.groups = {Group("Office", true)};
  methods.address = "";
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::NoAddress);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"正在檢查 IP 位址...", "無法辨識網際網路的 IP 位址！"}));
  EXPECT_TRUE(mailer.mailed.empty());
  EXPECT_TRUE(dns.calls.empty());
  EXPECT_EQ(settings.currentAddress, "61.2.3.4");
  EXPECT_EQ(view.closeRequests, 0);
}

TEST_F(MonitoringCycleTest, BeforeCheckRunsFirstAndNotForARefusedCheck) {
  int calls = 0;
  std::vector<CheckOutcome> nested;
  cycle.SetBeforeCheck([&] {
    ++calls;
    methods.address = "61.2.3.9";  // what a reload of the settings could change
    EXPECT_TRUE(methods.calls.empty());
  });
  methods.during = [&] { nested.push_back(cycle.CheckAndNotify(true)); };
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::Notified);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(nested, std::vector<CheckOutcome>{CheckOutcome::Refused});
  EXPECT_EQ(settings.currentAddress, "61.2.3.9");
}

TEST_F(MonitoringCycleTest, NoEnabledGroupGoesStraightToTheEnd) {
  groups.groups = {Group("Off", false)};
  methods.address = "61.2.3.4";
  cycle.CheckAndNotify(false);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"正在檢查 IP 位址...", "取得 IP 資訊： 61.2.3.4",
                                                  "IP 已改變 (原IP： , 新IP： 61.2.3.4)",
                                                  "DNS 61.2.3.4", "IP更新完成"}));
}

// With "IPv6" set a check weighs both addresses: a change of the IPv6 address alone goes to the
// groups that show it; an IPv4 change, and notify-now, to every enabled group with both addresses.
TEST_F(MonitoringCycleTest, IPv6AddressIsWatchedAndMailedToTheGroupsThatShowIt) {
  struct Case {
    const char* name;
    int ipv6;
    bool force;
    const char* found;   // IPv4
    const char* found6;  // IPv6
    CheckOutcome outcome;
    std::vector<std::string> mailed;
    const char* stored6;  // "CurrentAddress6" afterwards
    std::vector<std::string> published;
    std::vector<std::string> dnsCalls;
    int closeRequests;  // "AutoExit" is 1
  };
  const std::string v4 = "61.2.3.4", v6 = "2001:db8::1";
  const Case cases[] = {
      {"the IPv6 address alone changed",
       1,
       false,
       "61.2.3.4",
       "2001:db8::2",
       CheckOutcome::Notified,
       {"Body6->61.2.3.4/2001:db8::2", "Subject6->61.2.3.4/2001:db8::2"},
       "2001:db8::2",
       {},
       {"61.2.3.4/2001:db8::2"},
       1},
      {"the IPv4 address changed",
       1,
       false,
       "61.2.3.5",
       "2001:db8::1",
       CheckOutcome::Notified,
       {"Plain->61.2.3.5/2001:db8::1", "Body6->61.2.3.5/2001:db8::1",
        "Subject6->61.2.3.5/2001:db8::1"},
       "2001:db8::1",
       {"61.2.3.5"},
       {"61.2.3.5/2001:db8::1"},
       1},
      {"neither changed",
       1,
       false,
       "61.2.3.4",
       "2001:db8::1",
       CheckOutcome::Unchanged,
       {},
       "2001:db8::1",
       {},
       {"61.2.3.4/2001:db8::1"},
       1},
      {"not watched: not even looked for",
       0,
       false,
       "61.2.3.4",
       "2001:db8::2",
       CheckOutcome::Unchanged,
       {},
       "2001:db8::1",
       {},
       {"61.2.3.4"},
       1},
      {"no IPv4 address behind carrier-grade NAT",
       1,
       false,
       "",
       "2001:db8::2",
       CheckOutcome::Notified,
       {"Body6->/2001:db8::2", "Subject6->/2001:db8::2"},
       "2001:db8::2",
       {},
       {"/2001:db8::2"},
       1},
      {"neither found", 1, false, "", "", CheckOutcome::NoAddress, {}, "2001:db8::1", {}, {}, 0},
      {"no IPv6 address: kept, and the IPv4 change mailed without it",
       1,
       false,
       "61.2.3.5",
       "",
       CheckOutcome::Notified,
       {"Plain->61.2.3.5", "Body6->61.2.3.5", "Subject6->61.2.3.5"},
       "2001:db8::1",
       {"61.2.3.5"},
       {"61.2.3.5"},
       1},
      {"notify now mails every enabled group",
       1,
       true,
       "61.2.3.4",
       "2001:db8::1",
       CheckOutcome::Notified,
       {"Plain->61.2.3.4/2001:db8::1", "Body6->61.2.3.4/2001:db8::1",
        "Subject6->61.2.3.4/2001:db8::1"},
       "2001:db8::1",
       {"61.2.3.4"},
       {"61.2.3.4/2001:db8::1"},
       0},
      {"notify now without an IPv4 address still mails every enabled group",
       1,
       true,
       "",
       "2001:db8::1",
       CheckOutcome::Notified,
       {"Plain->/2001:db8::1", "Body6->/2001:db8::1", "Subject6->/2001:db8::1"},
       "2001:db8::1",
       {},
       {"/2001:db8::1"},
       0},
  };
  for (const Case& c : cases) {
    test::TempDir caseDir;
    SettingsStore caseStore(caseDir.File("Settings.reg"));
    caseStore.WriteText(keys::kCurrentAddress6, v6);
    AppSettings caseSettings;
    caseSettings.ipv6 = c.ipv6;
    caseSettings.autoExit = 1;
    caseSettings.updateOnline = 1;
    caseSettings.currentAddress = v4;
    caseSettings.currentAddress6 = v6;
    ActivityLog caseLog{clock};
    FakeMethods caseMethods{caseLog};
    caseMethods.address = c.found;
    caseMethods.address6 = c.found6;
    FakeGroups caseGroups;
    MailGroup body6 = Group("Body6", true), subject6 = Group("Subject6", true);
    MailGroup off6 = Group("Off6", false);
    body6.body = off6.body = "IPv6 <!--IP6--!>";
    subject6.subject = "<!--IP6--!>";
    caseGroups.groups = {Group("Plain", true), body6, subject6, off6};
    FakeMailer caseMailer{pump};
    FakePublisher casePublisher{caseLog};
    FakeDns caseDns{caseLog};
    FakeView caseView;
    MonitoringCycle caseCycle{CycleParts{caseStore, caseSettings, caseLog, pump, caseMethods.rows,
                                         caseMethods, caseMethods, caseGroups, caseMailer,
                                         casePublisher, caseDns, caseView}};
    caseCycle.SetMailWait(3s);

    EXPECT_EQ(caseCycle.CheckAndNotify(c.force), c.outcome) << c.name;
    EXPECT_EQ(caseMailer.mailed, c.mailed) << c.name;
    EXPECT_EQ(caseStore.ReadText(keys::kCurrentAddress6, ""), c.stored6) << c.name;
    EXPECT_EQ(caseSettings.currentAddress6, c.stored6) << c.name;
    EXPECT_EQ(casePublisher.published, c.published) << c.name;
    EXPECT_EQ(caseDns.calls, c.dnsCalls) << c.name;
    EXPECT_EQ(caseView.closeRequests, c.closeRequests) << c.name;
    EXPECT_EQ(std::count(caseMethods.calls.begin(), caseMethods.calls.end(), "ipv6"), c.ipv6)
        << c.name;
  }
}

TEST_F(MonitoringCycleTest, IPv6LinesAndAMissingAddressSaidOnceUntilFound) {
  settings.ipv6 = 1;
  settings.currentAddress = "61.2.3.4";
  methods.address = "61.2.3.4";
  methods.address6 = "2001:db8::1";
  cycle.CheckAndNotify(false);
  cycle.CheckAndNotify(false);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "正在檢查 IP 位址...", "取得 IP 資訊： 61.2.3.4", "IP 位址沒有改變",
                "取得 IPv6 位址： 2001:db8::1", "IPv6 位址已改變 (原IPv6： , 新IPv6： 2001:db8::1)",
                "DNS 61.2.3.4/2001:db8::1", "IP更新完成",
                //
                "正在檢查 IP 位址...", "取得 IP 資訊： 61.2.3.4", "IP 位址沒有改變",
                "取得 IPv6 位址： 2001:db8::1", "IPv6 位址沒有改變", "DNS 61.2.3.4/2001:db8::1"}));
  EXPECT_EQ(view.shown6, "2001:db8::1");

  const std::string missing = "找不到本機的全域 IPv6 位址";
  auto missingLines = [&] {
    std::vector<std::string> m = Messages();
    return std::count(m.begin(), m.end(), missing);
  };
  methods.address6 = "";
  cycle.CheckAndNotify(false);
  cycle.CheckAndNotify(false);
  EXPECT_EQ(missingLines(), 1);
  EXPECT_EQ(settings.currentAddress6, "2001:db8::1");
  methods.address6 = "2001:db8::1";
  cycle.CheckAndNotify(false);
  methods.address6 = "";
  cycle.CheckAndNotify(false);
  EXPECT_EQ(missingLines(), 2);
}

TEST_F(MonitoringCycleTest, MethodSelectsDetection) {
  methods.address = "61.2.3.4";
  for (auto [method, expected] : std::vector<std::pair<int, std::string>>{
           {0, "local"}, {1, "trace"}, {2, "web"}, {7, "local"}, {-3, "local"}}) {
    methods.calls.clear();
    settings.method = method;
    cycle.CheckAndNotify(true);
    EXPECT_EQ(methods.calls, std::vector<std::string>{expected}) << "Method " << method;
  }
}

TEST_F(MonitoringCycleTest, ConnectFailureMovesOnWithoutWaiting) {
  groups.groups = {Group("A", true), Group("B", true)};
  methods.address = "61.2.3.4";
  mailer.ending = Ending::ConnectFails;
  cycle.SetMailWait(60s);  // would hang the test if it waited
  cycle.CheckAndNotify(false);
  std::vector<std::string> m = Messages();
  EXPECT_EQ(std::vector<std::string>(m.begin() + 3, m.end()),
            (std::vector<std::string>{"處理 'A' 郵件群組...", "無法連線到遠端伺服器",
                                      "處理 'B' 郵件群組...", "無法連線到遠端伺服器",
                                      "DNS 61.2.3.4", "2 個郵件群組未能寄出", "IP更新完成"}));
  EXPECT_EQ(cycle.FailedGroups(), 2);
  EXPECT_EQ(mailer.destroyed, 0);
}

// The end-of-exchange signal is cleared before each mail, so a dialogue that closed its
// connection itself releases the wait at once, and one left open is waited for.
TEST_F(MonitoringCycleTest, MailWaitEndsWithTheConnection) {
  groups.groups = {Group("A", true)};
  methods.address = "61.2.3.4";
  cycle.SetMailWait(20s);
  for (Ending ending : {Ending::Normal, Ending::ServerClosesLater}) {
    mailer.ending = ending;
    auto start = std::chrono::steady_clock::now();
    cycle.CheckAndNotify(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  }
  EXPECT_EQ(mailer.destroyed, 2);

  mailer.ending = Ending::Never;
  cycle.SetMailWait(50ms);
  cycle.CheckAndNotify(true);
  EXPECT_EQ(mailer.destroyed, 3);
  EXPECT_EQ(Messages().back(), "IP更新完成");
}

// A passing failure is mailed again at the next checks with the address found then; a lasting one
// only once the login or the group changed; neither after 24 hours. The wait is stored.
TEST_F(MonitoringCycleTest, FailedMailsWaitForTheNextChecks) {
  groups.groups = {Group("A", true), Group("B", true), Group("C", true)};
  methods.address = "61.2.3.4";
  mailer.results = {{"A", MailResult::PassingFailure}, {"B", MailResult::LastingFailure}};
  cycle.CheckAndNotify(false);
  EXPECT_EQ(cycle.FailedGroups(), 2);
  std::vector<std::string> m = Messages();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[m.size() - 2], "2 個郵件群組未能寄出");
  EXPECT_EQ(Count(store.ReadText("MailRetry", ""), '\n'), 2);

  // The next check: A again, with the address found now; B would fail the same way.
  mailer.mailed.clear();
  mailer.results.erase("A");
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::Unchanged);
  EXPECT_EQ(mailer.mailed, std::vector<std::string>{"A->61.2.3.4"});
  EXPECT_EQ(cycle.FailedGroups(), 0);
  m = Messages();
  EXPECT_NE(
      std::find(m.begin(), m.end(), "重新寄送 'A' 郵件群組先前未能寄出的通知 (IP： 61.2.3.4)"),
      m.end());
  EXPECT_EQ(m.back(), "IP更新完成");

  // Nothing changed: nothing is sent.
  mailer.mailed.clear();
  cycle.CheckAndNotify(false);
  EXPECT_TRUE(mailer.mailed.empty());

  // A new password: B is tried again, fails for a passing reason and keeps waiting...
  settings.authPassword = "new";
  mailer.results["B"] = MailResult::PassingFailure;
  cycle.CheckAndNotify(false);
  EXPECT_EQ(mailer.mailed, std::vector<std::string>{"B->61.2.3.4"});
  EXPECT_EQ(cycle.FailedGroups(), 1);
  // ...until 24 hours after its first failure.
  mailer.mailed.clear();
  clock.Set(test::MakeTm(1900, 1, 2, 0, 0, 0), test::MakeTm(1900, 1, 2, 0, 0, 0));
  cycle.CheckAndNotify(false);
  EXPECT_TRUE(mailer.mailed.empty());
  EXPECT_EQ(store.ReadText("MailRetry", ""), "");
}

// Notify-now mails every group afresh: each waiting mail is replaced by its group's new outcome.
TEST_F(MonitoringCycleTest, ANewMailReplacesEachWaitingOne) {
  groups.groups = {Group("A", true), Group("B", true)};
  methods.address = "61.2.3.4";
  mailer.results = {{"A", MailResult::PassingFailure}, {"B", MailResult::PassingFailure}};
  cycle.CheckAndNotify(false);
  mailer.results = {{"A", MailResult::PassingFailure}};
  cycle.CheckAndNotify(true);
  EXPECT_EQ(cycle.FailedGroups(), 1);
  mailer.mailed.clear();
  mailer.results.clear();
  cycle.CheckAndNotify(false);
  EXPECT_EQ(mailer.mailed, std::vector<std::string>{"A->61.2.3.4"});
  EXPECT_EQ(store.ReadText("MailRetry", ""), "");
}

TEST_F(MonitoringCycleTest, AFailureWhileMailingSkipsTheRestButPublishes) {
  groups.groups = {Group("A", true), Group("B", true)};
  settings.updateOnline = 1;
  methods.address = "61.2.3.4";
  mailer.ending = Ending::Throws;
  cycle.CheckAndNotify(false);
  std::vector<std::string> m = Messages();
  EXPECT_EQ(
      std::vector<std::string>(m.begin() + 3, m.end()),
      (std::vector<std::string>{"處理 'A' 郵件群組...", "錯誤：郵件傳遞失敗！",
                                "Tarvelle 網站資料更新完畢！", "DNS 61.2.3.4", "IP更新完成"}));
}

TEST_F(MonitoringCycleTest, CountdownLabelsAndTimerStartedCheck) {
  settings.interval = 2;
  methods.address = "61.2.3.4";
  cycle.StartCountdown();
  ASSERT_TRUE(cycle.CountdownRunning());
  cycle.Tick();
  cycle.Tick();
  EXPECT_TRUE(methods.calls.empty());
  cycle.Tick();  // countdown is 0: the check runs
  EXPECT_EQ(view.labels,
            (std::vector<std::string>{"距離下次更新還有 2 秒...", "距離下次更新還有 1 秒...",
                                      "正在更新 IP 資料..."}));
  EXPECT_EQ(methods.calls.size(), 1u);
  EXPECT_EQ(cycle.Countdown(), 2);
  EXPECT_TRUE(cycle.CountdownRunning());
}

TEST_F(MonitoringCycleTest, IntervalZeroOrNegativeRunsNoCountdown) {
  for (int interval : {0, -5}) {
    settings.interval = interval;
    cycle.StartCountdown();
    EXPECT_FALSE(cycle.CountdownRunning()) << interval;
  }
}

TEST_F(MonitoringCycleTest, TimerDrivesChecksThroughThePump) {
  settings.interval = 1;
  settings.autoExit = 1;
  methods.address = "61.2.3.4";
  PumpSignal closed;
  struct ClosingView : FakeView {
    PumpSignal* closed;
    void RequestClose() override { closed->Set(); }
  } closingView;
  closingView.closed = &closed;
  MonitoringCycle timed(CycleParts{store, settings, log, pump, methods.rows, methods, methods,
                                   groups, mailer, publisher, dns, closingView});
  timed.StartCountdown();
  // Interval 1: label 1, then the check on the next tick, which ends the program (AutoExit).
  EXPECT_TRUE(pump.WaitPumpingMessages(closed, 10000));
  EXPECT_EQ(methods.calls.size(), 1u);
  EXPECT_EQ(closingView.labels,
            (std::vector<std::string>{"距離下次更新還有 1 秒...", "正在更新 IP 資料..."}));
}

// While a check waits, the user can press notify now again (refused) and the countdown can run
// out (its check runs after the running one).
TEST_F(MonitoringCycleTest, NoCheckStartsInsideAnother) {
  settings.interval = 1;
  settings.currentAddress = "61.2.3.4";
  methods.address = "61.2.3.4";
  groups.groups = {Group("A", true)};
  std::vector<CheckOutcome> nested;
  mailer.during = [&] {
    nested.push_back(cycle.CheckAndNotify(true));
    nested.push_back(cycle.CheckAndNotify(false));
    cycle.Tick();  // countdown reaches 0 during the forced check
  };
  cycle.StartCountdown();
  cycle.Tick();  // 1 -> 0
  ASSERT_EQ(cycle.CheckAndNotify(true), CheckOutcome::Notified);
  EXPECT_EQ(nested, (std::vector<CheckOutcome>{CheckOutcome::Refused, CheckOutcome::Refused}));
  // The forced check and then the deferred timer check ran, one after the other.
  EXPECT_EQ(methods.calls.size(), 2u);
  std::vector<std::string> m = Messages();
  EXPECT_EQ(std::count(m.begin(), m.end(), "正在檢查 IP 位址..."), 2);
  EXPECT_EQ(m.back(), "DNS 61.2.3.4");
  EXPECT_EQ(m[m.size() - 2], "IP 位址沒有改變");
  EXPECT_TRUE(cycle.CountdownRunning());
  EXPECT_EQ(cycle.Countdown(), 1);
  // Refused requests are not checks; the deferred one starts only after the first has ended.
  EXPECT_EQ(view.checks, (std::vector<std::string>{"start", "end", "start", "end"}));
}

// Two programs checking one settings file at once (the desktop program and `run`, or a `check`
// from cron): while the first is inside its check, a timer check of the second is skipped with one
// line, and a check asked for waits, then finds the address the first stored. One mail either way.
TEST_F(MonitoringCycleTest, TwoProgramsCheckingOneFileMailOnce) {
  struct Case {
    const char* what;
    bool byTimer;  // the second program's check is its countdown's
    std::vector<std::string> secondLines;
  };
  const Case cases[] = {
      {"timer check", true, {"另一個程式正在檢查 IP 位址，略過這次檢查"}},
      {"check asked for",
       false,
       {"另一個程式正在檢查 IP 位址，等它結束...", "正在檢查 IP 位址...", "取得 IP 資訊： 61.2.3.5",
        "IP 位址沒有改變"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir caseDir;
    SettingsStore(caseDir.File("Settings.reg")).WriteText(keys::kCurrentAddress, "61.2.3.4");
    struct Program {
      Program(const std::filesystem::path& file, FixedClock& clock)
          : store(file),
            log(clock),
            methods(log),
            mailer(pump),
            publisher(log),
            dns(log),
            cycle(CycleParts{store, settings, log, pump, methods.rows, methods, methods, groups,
                             mailer, publisher, dns, view}) {
        settings.Load(store);
        methods.address = "61.2.3.5";
        groups.groups = {Group("Office", true)};
        // As the engine does: a check starts from what is stored.
        cycle.SetBeforeCheck([this] { settings.Load(store); });
      }
      SettingsStore store;
      AppSettings settings;
      ActivityLog log;
      PollEventPump pump;
      FakeMethods methods;
      FakeGroups groups;
      FakeMailer mailer;
      FakePublisher publisher;
      FakeDns dns;
      FakeView view;
      MonitoringCycle cycle;
    };
    Program first(caseDir.File("Settings.reg"), clock);
    Program second(caseDir.File("Settings.reg"), clock);
    std::thread asked;
    first.methods.during = [&] {
      if (c.byTimer) {
        second.cycle.Tick();  // its countdown runs out now (Interval 0: no new one)
      } else {
        asked = std::thread([&] { second.cycle.CheckAndNotify(false); });
        // Time enough for an unlocked check of fakes to run through; a locked one waits.
        std::this_thread::sleep_for(300ms);
      }
    };
    second.settings.interval = 0;
    EXPECT_EQ(first.cycle.CheckAndNotify(false), CheckOutcome::Notified);
    if (asked.joinable())
      asked.join();
    EXPECT_EQ(first.mailer.mailed, std::vector<std::string>{"Office->61.2.3.5"});
    EXPECT_EQ(second.mailer.mailed, std::vector<std::string>{});
    std::vector<std::string> lines = test::LogMessages(second.log);
    lines.resize(std::min(lines.size(), c.secondLines.size()));
    EXPECT_EQ(lines, c.secondLines);
  }
}

// A server's reply reaches the log whole: a NUL in it shows as \x00 instead of ending the line.
TEST_F(MonitoringCycleTest, AServersReplyIsLoggedWholeWithItsNul) {
  groups.groups = {Group("Office", true)};
  methods.address = "61.2.3.5";
  mailer.status = std::string("250 ok\0 queued", 14);
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::Notified);
  std::vector<std::string> lines = Messages();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "250 ok\\x00 queued"), lines.end());
}

// A check asked for while another program's check holds the lock waits through the pump: the
// window's timers and input go on meanwhile (here: the timer that ends the other check).
TEST_F(MonitoringCycleTest, ACheckWaitingForAnotherProgramsKeepsThePumpAlive) {
  methods.address = "61.2.3.5";
  UniqueFd other = SettingsStore(dir.File("Settings.reg")).LockBeside(".check.lock", true);
  ASSERT_TRUE(other);
  bool otherEnded = false;
  pump.StartTimer(
      100ms,
      [&] {
        otherEnded = true;
        other.Reset();
      },
      false);
  EXPECT_EQ(cycle.CheckAndNotify(false), CheckOutcome::Notified);
  EXPECT_TRUE(otherEnded);
  std::vector<std::string> lines = Messages();
  lines.resize(std::min<std::size_t>(lines.size(), 2));
  EXPECT_EQ(lines, (std::vector<std::string>{"另一個程式正在檢查 IP 位址，等它結束...",
                                             "正在檢查 IP 位址..."}));
}

}  // namespace
}  // namespace tarvelle
