// A target's stored record: every field survives the settings file, and no byte of it can break
// the file's line or quoting.
#include "2-notify/DdnsTargets.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "1-core/SettingsFile.h"
#include "2-notify/DdnsServices.h"
#include "2-notify/DdnsTargetEdit.h"
#include "tests/notify/DdnsTestTarget.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::Target;

TEST(DdnsTargets, TheRecordKeepsEveryFieldAndRefusesPlainHttp) {
  DdnsTarget target;
  target.name = "Home.1";
  target.service = "custom";
  target.server = "https://x.test/?a={ip}&b=\"q\"\n";
  target.hosts = {"a.example", "b.example"};
  target.user = "u=&%";
  target.secret = "p;&=%\r\n";
  target.address = "61.2.3.4";
  target.address6 = "2001:db8::5";
  target.stopped = "!donator";
  target.stopped6 = "nohost";
  target.retryAfter = 1800000000;
  target.revision = 3;
  target.accepted = 2;
  target.id = NewDdnsTargetId();
  target.zone = "example";
  target.ttl = 600;
  target.algorithm = "hmac-sha512";
  target.sentAt = 1790000000;
  std::string text = EncodeDdnsTarget(target);
  for (const char* field :
       {"&zone=example&", "&ttl=600&", "&algorithm=hmac-sha512&", "&sent=1790000000&"})
    EXPECT_NE(text.find(field), std::string::npos) << field << " in " << text;
  // Unset, they are not written: the record is the one an older program writes and reads.
  const std::string older = EncodeDdnsTarget(Target("noip"));
  for (const char* field : {"zone=", "ttl=", "algorithm=", "sent="})
    EXPECT_EQ(older.find(field), std::string::npos) << field << " in " << older;
  EXPECT_EQ(text.find_first_of("\r\n\"\\;"), std::string::npos) << text;
  EXPECT_NE(text.find("&address6=2001%3Adb8%3A%3A5&"), std::string::npos) << text;
  EXPECT_NE(text.find("&stopped6=nohost&"), std::string::npos) << text;
  EXPECT_NE(text.find("&id=" + target.id), std::string::npos) << text;
  EXPECT_EQ(target.id.size(), 16u);
  EXPECT_NE(NewDdnsTargetId(), target.id);
  SettingsDocument document = ParseSettingsText(SerializeSettings([&] {
    SettingsDocument d;
    PutDdnsTarget(d, target);
    return d;
  }()));
  std::optional<DdnsTarget> back = FindDdnsTarget(document, "home.1");
  ASSERT_TRUE(back);
  EXPECT_EQ(EncodeDdnsTarget(*back), text);
  EXPECT_EQ(back->name, "Home.1");

  DdnsTarget plain = Target("dyndns2");
  plain.server = "http://ddns.example.test/nic/update";
  EXPECT_EQ(DdnsTargetProblem(plain), "the server must be an https:// address");
  plain.service = "custom";
  EXPECT_EQ(DdnsTargetProblem(plain), "the server must be an https:// address");
}

// A record from before identities loads, without one; numbers out of their bounds are read as the
// bound, and an edit of a revision at its bound neither overflows nor counts the held addresses
// as accepted under the new settings.
TEST(DdnsTargets, StoredNumbersAreReadWithinBounds) {
  struct Case {
    std::string record;
    std::int64_t revision, accepted, retry;
    std::string state;  // after an edit
  };
  const std::string base = "service=noip&hosts=a.example.org&user=bob&secret=x&address=61.2.3.4";
  const std::int64_t max = kMaxDdnsRevision;
  const std::vector<Case> cases = {
      {base + "&revision=3&accepted=3&retry=0", 3, 3, 0, "waiting"},
      {base + "&revision=9223372036854775807&accepted=9223372036854775807", max, max, 0, "waiting"},
      {base + "&revision=99999999999999999999&accepted=-99999999999999999999&retry=-5", max, 0, 0,
       "waiting"},
      {base + "&revision=2147483647&accepted=0&retry=99999999999999999999", max, 0,
       std::numeric_limits<std::int64_t>::max(), "waiting"},
      {base + "&revision=12x&accepted=abc&retry=", 0, 0, 0, "waiting"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    DdnsTarget target;
    ASSERT_TRUE(DecodeDdnsTarget("home", c.record, target)) << c.record;
    EXPECT_EQ(target.id, "") << c.record;
    EXPECT_EQ(target.revision, c.revision) << c.record;
    EXPECT_EQ(target.accepted, c.accepted) << c.record;
    EXPECT_EQ(target.retryAfter, c.retry) << c.record;
    SettingsStore store(dir.File("s.reg"));
    store.Update([&](SettingsDocument& document) {
      document.Set("DDNS.home", c.record);
      return true;
    });
    DdnsTargetFields fields;
    fields.user = "carol";
    ASSERT_EQ(EditDdnsTarget(store, DdnsEditAction::Edit, "home", fields).problem, "");
    std::optional<DdnsTarget> edited = FindDdnsTarget(store.ReadAll(), "home");
    ASSERT_TRUE(edited);
    EXPECT_GE(edited->revision, 0) << c.record;
    EXPECT_LE(edited->revision, max) << c.record;
    EXPECT_EQ(DdnsTargetState(*edited), c.state) << c.record;
  }
}

// What a target may not hold, refused when it is added or edited: a fragment (never sent), a
// parameter the request sets itself already in the server, and a colon in a Basic login's user.
TEST(DdnsTargets, ServerAndLoginFormsTheRequestCannotCarryAreRefused) {
  struct Case {
    std::string service, server, user, problem;
  };
  const std::string fragment = "the server may not hold a fragment (\"#\"): it would never be sent";
  const std::vector<Case> cases = {
      {"dyndns2", "https://x.test/nic/update#frag", "bob", fragment},
      {"custom", "https://x.test/set?h={host}&a={ip}#top", "", fragment},
      {"dyndns2", "https://x.test/nic/update?hostname=other.example.org", "bob",
       "the server may not hold \"hostname=\": the request sets it itself"},
      {"dyndns2", "https://x.test/nic/update?key=1&MyIP=1.2.3.4", "bob",
       "the server may not hold \"myip=\": the request sets it itself"},
      {"dyndns2", "https://x.test/nic/update?myipv6", "bob",
       "the server may not hold \"myipv6=\": the request sets it itself"},
      {"dyndns2", "https://x.test/nic/update?key=1&system=dyndns", "bob", ""},
      {"dyndns2", "https://x.test/nic/update", "us:er",
       "the login (--user) may not hold \":\": Basic authentication cannot carry it"},
      {"noip", "", "us:er",
       "the login (--user) may not hold \":\": Basic authentication cannot carry it"},
      {"custom", "https://x.test/set?u={user}&a={ip}", "us:er", ""},
  };
  for (const Case& c : cases) {
    DdnsTarget target = Target(c.service);
    target.server = c.server;
    target.user = c.user;
    EXPECT_EQ(DdnsTargetProblem(target), c.problem) << c.service << " " << c.server;
  }
}

// A zone, TTL or algorithm is refused by a service that takes none; a target moved to such a
// service leaves the ones it had behind, unless they are given again (and then refused).
TEST(DdnsTargets, ZoneTtlAndAlgorithmGoOnlyWhereTheServiceTakesThem) {
  for (const auto& [field, problem] : std::vector<std::pair<std::string, std::string>>{
           {"zone", "the service noip takes no --zone"},
           {"ttl", "the service noip takes no --ttl"},
           {"algorithm", "the service noip takes no --algorithm"}}) {
    DdnsTarget target = Target("noip");
    target.hosts = {"home.example.org"};
    if (field == "zone")
      target.zone = "example.org";
    else if (field == "ttl")
      target.ttl = 300;
    else
      target.algorithm = "hmac-sha256";
    EXPECT_EQ(DdnsTargetProblem(target), problem);
  }
  test::TempDir dir;
  SettingsStore store(dir.File("s.reg"));
  DdnsTargetFields own{.service = "rfc2136",
                       .server = "ns1.example.org:5353",
                       .hosts = "home.example.org",
                       .user = "tarvelle-key",
                       .secret = "U8mTQcA1/2QeiauYEhm+A7hAy02d7K3bg9zLmKUISwc=",
                       .zone = "example.org",
                       .ttl = 60,
                       .algorithm = "hmac-sha512"};
  ASSERT_EQ(EditDdnsTarget(store, DdnsEditAction::Add, "own", own).problem, "");
  DdnsTargetFields toNoip{.service = "noip", .server = "", .user = "bob"};
  ASSERT_EQ(EditDdnsTarget(store, DdnsEditAction::Edit, "own", toNoip).problem, "");
  DdnsTarget moved = *FindDdnsTarget(store.ReadAll(), "own");
  EXPECT_EQ(moved.zone + "|" + std::to_string(moved.ttl) + "|" + moved.algorithm, "|0|");
  // Given again to a service that takes none, it is refused.
  DdnsTargetFields zoneAgain{.zone = "example.org"};
  EXPECT_EQ(EditDdnsTarget(store, DdnsEditAction::Edit, "own", zoneAgain).problem,
            "the service noip takes no --zone");
  DdnsTargetFields withZone{.service = "rfc2136", .zone = "example.com"};
  EXPECT_EQ(EditDdnsTarget(store, DdnsEditAction::Edit, "own", withZone).problem,
            "the service rfc2136 needs --server (the DNS server, host[:port])");
}

}  // namespace
}  // namespace tarvelle
