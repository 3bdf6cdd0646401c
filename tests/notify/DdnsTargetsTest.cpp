// A target's stored record: every field survives the settings file, and no byte of it can break
// the file's line or quoting.
#include "2-notify/DdnsTargets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "1-core/SettingsFile.h"
#include "2-notify/DdnsServices.h"
#include "tests/notify/DdnsTestTarget.h"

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
  std::string text = EncodeDdnsTarget(target);
  EXPECT_EQ(text.find_first_of("\r\n\"\\;"), std::string::npos) << text;
  EXPECT_NE(text.find("&address6=2001%3Adb8%3A%3A5&"), std::string::npos) << text;
  EXPECT_NE(text.find("&stopped6=nohost&"), std::string::npos) << text;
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

}  // namespace
}  // namespace tarvelle
