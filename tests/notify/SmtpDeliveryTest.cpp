// Whole deliveries through a real SMTP server (aiosmtpd) on loopback: what it receives is exactly
// the envelope and bytes expected, with and without AUTH LOGIN, to one and to three recipients.
#include <gtest/gtest.h>

#include <unistd.h>
#include <regex>

#include "1-core/AppSettings.h"
#include "1-core/PollEventPump.h"
#include "2-notify/MessageComposition.h"
#include "2-notify/SmtpGroupMailer.h"
#include "tests/notify/RecordingSink.h"
#include "tests/support/SmtpCaptureServer.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::CapturedMail;
using test::RecordingSink;
using test::SmtpCaptureServer;

std::tm Tm(int hour, int minute, int second) {
  return test::MakeTm(2026, 12, 6, hour, minute, second, 0);
}

std::string HostName() {
  char name[257] = {};
  ::gethostname(name, 256);
  return name;
}

// The bytes without their Message-ID line, which must be there, after Date, under example.net.
std::string WithoutMessageId(const std::string& bytes) {
  static const std::regex kLine(R"(\r\nMessage-ID: <[0-9a-f]+\.[0-9a-f]{16}@example\.net>\r\n)");
  std::smatch found;
  EXPECT_TRUE(std::regex_search(bytes, found, kLine)) << bytes;
  if (found.empty())
    return bytes;
  return found.prefix().str() + "\r\n" + found.suffix().str();
}

class SmtpDeliveryTest : public ::testing::Test {
 protected:
  // Mails `group` through the server and waits for the connection's end, as the cycle does.
  bool Mail(const SmtpCaptureServer& server, const MailGroup& group, int waitMs = 5000) {
    mailer.SetPortForTesting(server.Port());
    sink.closed.Reset();
    MailResult result = mailer.SendGroupMail(sink, "203.0.113.5", {}, group);
    if (!sink.closed.IsSet())
      pump.WaitPumpingMessages(sink.closed, waitMs);
    mailer.DestroyCurrentClient();
    return result == MailResult::Sent;
  }

  AppSettings settings;  // the check's copy, whose login the mailer takes
  PollEventPump pump;
  FixedClock clock{Tm(10, 5, 3), Tm(2, 5, 3)};
  SmtpGroupMailer mailer{pump, settings, clock};
  RecordingSink sink;
};

TEST_F(SmtpDeliveryTest, DefaultGroupToOneRecipientWithoutLogin) {
  SmtpCaptureServer server;
  if (!server.Error().empty())
    GTEST_SKIP() << "SKIPPED: " << server.Error();
  MailGroup group;
  group.name = "Office";
  group.sender = "watch@example.net";
  group.recipients = "boss@example.net";
  group.subject = std::string(kNewGroupSubject);
  group.body = std::string(kNewGroupBody);
  group.smtpServer = "127.0.0.1";
  ASSERT_TRUE(Mail(server, group));

  std::vector<CapturedMail> mails = server.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].sender, "watch@example.net");
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"boss@example.net"});
  EXPECT_EQ(mails[0].login, "");
  EXPECT_EQ(WithoutMessageId(mails[0].bytes),
            "From: watch@example.net\r\n"
            "To: boss@example.net\r\n"
            "Cc: \r\n"
            "Subject: =?UTF-8?B?SVDmm7TmlrDpgJrnn6U=?=\r\n"
            "Date: Sun, 06 Dec 2026 02:05:03 GMT\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n"
            "\r\n"
            " Tarvelle 偵測到站台的IP已變動\r\n"
            "\r\n"
            " 目前的IP為203.0.113.5\r\n"
            " 網站的位址變成 http://203.0.113.5\r\n"
            " FTP 站台的位址變成 ftp://203.0.113.5\r\n"
            " 更新日期： 2026 年 12 月 06 日\r\n"
            " 更新時間：10:05:03\r\n"
            "\r\n");

  // The whole dialogue reached the sink, in order, and QUIT closed the connection.
  std::vector<std::string> expectedCommands = {"HELO " + HeloName(HostName(), "[127.0.0.1]"),
                                               "MAIL FROM:<watch@example.net>",
                                               "RCPT TO:<boss@example.net>", "DATA", "QUIT"};
  std::size_t at = 0;
  for (const std::string& status : sink.statuses) {
    if (at < expectedCommands.size() && status == expectedCommands[at])
      ++at;
  }
  EXPECT_EQ(at, expectedCommands.size());
  EXPECT_EQ(sink.statuses.front(), "Connected to SMTP host");
  EXPECT_TRUE(sink.statuses.back().starts_with("221"));
  EXPECT_EQ(sink.disconnected, 1);
}

TEST_F(SmtpDeliveryTest, ThreeRecipientsWithLoginAndDottedLines) {
  SmtpCaptureServer server("watcher:s3cret");
  if (!server.Error().empty())
    GTEST_SKIP() << "SKIPPED: " << server.Error();
  settings.authLogin = 1;
  settings.authUser = "watcher";
  settings.authPassword = "s3cret";
  MailGroup group;
  group.sender = "watch@example.net";
  group.recipients = " a@example.net,b@example.net , c@example.net";
  group.subject = "New address <!--IP--!>";
  group.body = ".net <!--IP--!>\r\n.\r\n..two\r\nlast 100%\r\n.";
  group.smtpServer = "127.0.0.1";
  ASSERT_TRUE(Mail(server, group));

  std::vector<CapturedMail> mails = server.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].login, "watcher");
  // The server reads "<b@example.net >" as the address without its blank.
  EXPECT_EQ(mails[0].recipients,
            (std::vector<std::string>{"a@example.net", "b@example.net", "c@example.net"}));
  EXPECT_TRUE(sink.Saw("RCPT TO:<b@example.net >"));
  EXPECT_EQ(WithoutMessageId(mails[0].bytes),
            "From: watch@example.net\r\n"
            "To:  a@example.net,b@example.net , c@example.net\r\n"
            "Cc: \r\n"
            "Subject: New address <!--IP--!>\r\n"
            "Date: Sun, 06 Dec 2026 02:05:03 GMT\r\n"
            "\r\n"
            ".net 203.0.113.5\r\n.\r\n..two\r\nlast 100%\r\n.\r\n\r\n");
  EXPECT_TRUE(sink.Saw("********"));
}

// A refused login is tried once per round for the same server and login: the other groups are
// left out and named in one line at the round's end.
TEST_F(SmtpDeliveryTest, WrongPasswordIsReportedAndTriedOncePerRound) {
  SmtpCaptureServer server("watcher:s3cret");
  if (!server.Error().empty())
    GTEST_SKIP() << "SKIPPED: " << server.Error();
  settings.authLogin = 1;
  settings.authUser = "watcher";
  settings.authPassword = "wrong";
  MailGroup group;
  group.sender = "watch@example.net";
  group.recipients = "a@example.net";
  group.smtpServer = "127.0.0.1";
  mailer.SetPortForTesting(server.Port());
  mailer.BeginRound();
  EXPECT_EQ(mailer.SendGroupMail(sink, "203.0.113.5", {}, group), MailResult::LastingFailure);
  EXPECT_TRUE(sink.Saw("無效的回應(密碼錯誤),期望的回應為235"));
  EXPECT_TRUE(sink.statuses.back().starts_with("221")) << sink.statuses.back();
  EXPECT_EQ(sink.disconnected, 1);
  std::size_t seen = sink.statuses.size();
  for (const char* name : {"B", "C"}) {
    group.name = name;
    EXPECT_EQ(mailer.SendGroupMail(sink, "203.0.113.5", {}, group), MailResult::LastingFailure);
  }
  EXPECT_EQ(sink.statuses.size(), seen);  // nothing was tried
  mailer.EndRound(sink);
  EXPECT_EQ(sink.statuses.back(),
            "未寄送 'B'、'C' 郵件群組：127.0.0.1:25 (watcher) "
            "已拒絕這個帳號的登入，本次檢查不再以同一帳號登入");
  EXPECT_EQ(server.AuthAttempts().size(), 1u);
  EXPECT_TRUE(server.Mails().empty());

  // The next round tries again.
  mailer.BeginRound();
  mailer.SendGroupMail(sink, "203.0.113.5", {}, group);
  EXPECT_EQ(server.AuthAttempts().size(), 2u);
}

}  // namespace
}  // namespace tarvelle
