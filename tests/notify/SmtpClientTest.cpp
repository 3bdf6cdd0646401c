// The SMTP client against scripted servers: every refusal, the AUTH LOGIN and EHLO fall-backs,
// silent and babbling servers, a reset in the middle of DATA, the two ways QUIT can end, commands
// that would carry a line break, a host name holding one, and on TLS ports a STARTTLS that is
// missing or refused and handshakes that never finish.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "1-core/PollEventPump.h"
#include "2-notify/Base64.h"
#include "2-notify/SmtpClient.h"
#include "tests/notify/RecordingSink.h"
#include "tests/support/ScriptedSmtpServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::RecordingSink;
using test::ScriptedSmtpServer;

std::string HostName() {
  char name[257] = {};
  ::gethostname(name, 256);
  return name;
}

// What HELO and EHLO say on this machine over loopback.
std::string Helo() {
  return HeloName(HostName(), "[127.0.0.1]");
}

class SmtpClientTest : public ::testing::Test {
 protected:
  void LogIn(const std::string& user, const std::string& password) {
    login = SmtpLogin{.enabled = true, .user = user, .password = password};
  }
  bool Send(std::uint16_t port, const std::string& sender = "me@example.net",
            const std::string& recipients = "a@example.net", const std::string& subject = "Hi",
            const std::string& body = "Body", const std::string& host = "127.0.0.1") {
    client = std::make_unique<SmtpClient>(pump, login, clock, &sink, timeouts);
    outcome = client->SendMail(host, port, sender, recipients, subject, body, security);
    return outcome != SmtpOutcome::NoConnection;
  }

  SmtpLogin login;
  PollEventPump pump;
  FixedClock clock{std::tm{}, std::tm{}};
  RecordingSink sink;
  SmtpTimeouts timeouts{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                        std::chrono::milliseconds(20000), std::chrono::milliseconds(300)};
  std::unique_ptr<SmtpClient> client;
  SmtpSecurity security = SmtpSecurity::Plain;
  SmtpOutcome outcome = SmtpOutcome::Refused;
};

TEST_F(SmtpClientTest, WholeDialogueWithLoginSendsEachCommandOnce) {
  LogIn("user", "secret");
  ScriptedSmtpServer server;
  server.SetReply("<greeting>", "220-first line\r\n220 second line\r\n");
  server.Start();
  ASSERT_TRUE(Send(server.Port(), "me@example.net", " a@example.net,b@example.net , c@x"));
  EXPECT_FALSE(client->Connected());  // QUIT answered with 221 closes before SendMail returns
  EXPECT_EQ(sink.disconnected, 1);
  server.Stop();
  EXPECT_EQ(server.Commands(),
            (std::vector<std::string>{"EHLO " + Helo(), "AUTH LOGIN", Base64::Encode("user"),
                                      Base64::Encode("secret"), "MAIL FROM:<me@example.net>",
                                      "RCPT TO:<a@example.net>", "RCPT TO:<b@example.net >",
                                      "RCPT TO:<c@x>", "DATA", "QUIT"}));
  EXPECT_TRUE(server.Message().ends_with("\r\nBody\r\n\r\n"));
  // Both greeting lines are reported; the password never is.
  EXPECT_TRUE(sink.Saw("220-first line") && sink.Saw("220 second line"));
  EXPECT_TRUE(sink.Saw("********"));
  EXPECT_TRUE(sink.Saw(Base64::Encode("user")));
  EXPECT_FALSE(sink.Saw(Base64::Encode("secret")));
  EXPECT_EQ(sink.statuses.front(), "Connected to SMTP host");
  EXPECT_EQ(sink.statuses.back(), "221 bye");
  EXPECT_EQ(sink.connected, 1);
}

// Every refusal is reported, answered with QUIT and the connection closed before SendMail returns;
// the outcome tells a passing refusal (4xx) from a lasting one and a refused login from the rest.
TEST_F(SmtpClientTest, EachRefusalIsReportedAnsweredWithQuitAndClosed) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> replies;
    bool login;
    std::string report;
    std::string lastCommand;  // before QUIT; empty: none
    SmtpOutcome outcome;
  };
  const Case cases[] = {
      {{{"<greeting>", "554 go away\r\n"}},
       false,
       "無效的回應(伺服器名稱無法解析),期望的回應為220",
       "",
       SmtpOutcome::Refused},
      {{{"<greeting>", "421 busy\r\n"}},
       false,
       "無效的回應(伺服器名稱無法解析),期望的回應為220",
       "",
       SmtpOutcome::TemporaryRefusal},
      {{{"HELO", "501 who\r\n"}},
       false,
       "無效的回應(伺服器拒絕問候),期望的回應為250",
       "HELO " + Helo(),
       SmtpOutcome::Refused},
      {{{"AUTH LOGIN", "504 no\r\n"}, {"AUTH=LOGIN", "504 no\r\n"}},
       true,
       "無效的回應(驗證模式錯誤或不需驗證),期望的回應為334",
       "AUTH=LOGIN",
       SmtpOutcome::LoginRefused},
      {{{"<user>", "535 no\r\n"}},
       true,
       "無效的回應(帳號錯誤),期望的回應為334",
       Base64::Encode("u"),
       SmtpOutcome::LoginRefused},
      {{{"<password>", "535 no\r\n"}},
       true,
       "無效的回應(密碼錯誤),期望的回應為235",
       Base64::Encode("p"),
       SmtpOutcome::LoginRefused},
      {{{"<password>", "454 try later\r\n"}},
       true,
       "無效的回應(密碼錯誤),期望的回應為235",
       Base64::Encode("p"),
       SmtpOutcome::TemporaryRefusal},
      {{{"MAIL FROM", "550 no\r\n"}},
       false,
       "無效的回應(寄件人帳號不正確),期望的回應為250",
       "MAIL FROM:<me@example.net>",
       SmtpOutcome::Refused},
      {{{"RCPT TO", "550 no\r\n"}},
       false,
       "無效的回應(收件人帳號不正確),期望的回應為250",
       "RCPT TO:<a@example.net>",
       SmtpOutcome::Refused},
      {{{"RCPT TO", "450 mailbox busy\r\n"}},
       false,
       "無效的回應(收件人帳號不正確),期望的回應為250",
       "RCPT TO:<a@example.net>",
       SmtpOutcome::TemporaryRefusal},
      {{{"DATA", "554 no\r\n"}}, false, "無效的回應,期望的回應為354", "DATA", SmtpOutcome::Refused},
      {{{"<message>", "554 no\r\n"}},
       false,
       "無效的回應,期望的回應為250",
       "DATA",
       SmtpOutcome::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report + " " + c.replies.back().second);
    if (c.login) {
      LogIn("u", "p");
    } else {
      login.enabled = false;
    }
    sink = RecordingSink();
    ScriptedSmtpServer server;
    for (const auto& [key, reply] : c.replies)
      server.SetReply(key, reply);
    server.Start();
    ASSERT_TRUE(Send(server.Port()));
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_TRUE(sink.Saw(c.report));
    EXPECT_EQ(sink.statuses.back(), "221 bye");
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(sink.disconnected, 1);
    server.Stop();
    std::vector<std::string> commands = server.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "QUIT");
    EXPECT_EQ(commands.size() < 2 ? "" : commands[commands.size() - 2], c.lastCommand);
  }
}

// A server that never answers QUIT holds the client for the QUIT bound alone.
TEST_F(SmtpClientTest, QuitAfterARefusalWaitsAMomentAtMost) {
  ScriptedSmtpServer server;
  server.SetReply("MAIL FROM", "550 no\r\n");
  server.SetReply("QUIT", "<silent>");
  server.Start();
  timeouts.reply = std::chrono::milliseconds(5000);
  timeouts.quit = std::chrono::milliseconds(200);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Send(server.Port()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_EQ(outcome, SmtpOutcome::Refused);
  EXPECT_EQ(sink.disconnected, 1);
  server.Stop();
  EXPECT_EQ(server.Commands().back(), "QUIT");
}

TEST(HeloName, DottedNameOrTheAddressLiteral) {
  EXPECT_EQ(HeloName("vm.example.org", "[192.0.2.2]"), "vm.example.org");
  EXPECT_EQ(HeloName("vm", "[192.0.2.2]"), "[192.0.2.2]");
  EXPECT_EQ(HeloName("", "[192.0.2.2]"), "[192.0.2.2]");
  EXPECT_EQ(HeloName("vm.\r\nRCPT TO:<x@y>", "[192.0.2.2]"), "[192.0.2.2]");
  EXPECT_EQ(HeloName("bad_name.example", "[IPv6:2001:db8::2]"), "[IPv6:2001:db8::2]");
}

TEST_F(SmtpClientTest, FallBacksForAuthLoginAndEhlo) {
  LogIn("u", "p");
  ScriptedSmtpServer server;
  server.SetReply("EHLO", "502 what\r\n");
  server.SetReply("AUTH LOGIN", "504 not that way\r\n");
  server.Start();
  ASSERT_TRUE(Send(server.Port()));
  server.Stop();
  std::vector<std::string> commands = server.Commands();
  ASSERT_GE(commands.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 5),
            (std::vector<std::string>{"EHLO " + Helo(), "HELO " + Helo(), "AUTH LOGIN",
                                      "AUTH=LOGIN", Base64::Encode("u")}));
  EXPECT_EQ(commands.back(), "QUIT");
  EXPECT_EQ(sink.disconnected, 1);
}

TEST_F(SmtpClientTest, EmptyUserAndPasswordAreSentAsEmptyLines) {
  LogIn("", "");
  ScriptedSmtpServer server;
  server.Start();
  ASSERT_TRUE(Send(server.Port()));
  server.Stop();
  std::vector<std::string> commands = server.Commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(commands.begin() + 1, commands.begin() + 4),
            (std::vector<std::string>{"AUTH LOGIN", "", ""}));
  EXPECT_EQ(commands.back(), "QUIT");
}

TEST_F(SmtpClientTest, ServersThatNeverFinishAReply) {
  struct Case {
    const char* what;
    std::string greeting;
  };
  const Case cases[] = {
      {"silent", "<silent>"},
      {"first line only", "220-more to come\r\n"},
      {"line over 4096 bytes", "220 " + std::string(5000, 'x') + "\r\n"},
      {"reply over 100 lines",
       [] {
         std::string many;
         for (int i = 0; i < 101; ++i)
           many += "220-line\r\n";
         return many + "220 end\r\n";
       }()},
  };
  timeouts.reply = std::chrono::milliseconds(300);
  // A STARTTLS port reads the greeting in plain text too, with the same bounds.
  for (SmtpSecurity mode : {SmtpSecurity::Plain, SmtpSecurity::StartTls}) {
    security = mode;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == SmtpSecurity::Plain ? "" : ", STARTTLS port"));
      sink = RecordingSink();
      ScriptedSmtpServer server;
      server.SetReply("<greeting>", c.greeting);
      server.Start();
      ASSERT_TRUE(Send(server.Port()));
      EXPECT_TRUE(sink.Saw("無效的回應(伺服器名稱無法解析),期望的回應為220"));
      EXPECT_EQ(outcome, SmtpOutcome::NoAnswer);
      EXPECT_EQ(sink.disconnected, 1);
      client.reset();
      server.Stop();
      // No HELO after a reply cut short: QUIT at most.
      for (const std::string& command : server.Commands())
        EXPECT_EQ(command, "QUIT");
    }
  }
}

TEST_F(SmtpClientTest, SlowServerIsCutOffByTheDialogueLimit) {
  // Each reply comes well within the reply time-out, but the whole dialogue would take 1.2 s.
  timeouts.reply = std::chrono::milliseconds(1000);
  timeouts.dialogue = std::chrono::milliseconds(400);
  ScriptedSmtpServer server;
  server.SetReplyDelay(std::chrono::milliseconds(150));
  server.Start();
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Send(server.Port()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(outcome, SmtpOutcome::NoAnswer);
  EXPECT_EQ(sink.disconnected, 1);
  client.reset();
  server.Stop();
}

TEST_F(SmtpClientTest, ResetInTheMiddleOfData) {
  ScriptedSmtpServer server;
  server.SetReply("DATA", "<reset-in-data>");
  server.Start();
  // Far more than the socket buffers hold, so the reset meets the sending.
  ASSERT_TRUE(Send(server.Port(), "me@example.net", "a@example.net", "Hi",
                   std::string(8 * 1024 * 1024, 'x')));
  server.Stop();
  auto it = std::find(sink.statuses.begin(), sink.statuses.end(), "無法傳遞回應，中斷連線");
  ASSERT_NE(it, sink.statuses.end());
  EXPECT_TRUE(sink.Saw("無效的回應,期望的回應為250"));
  EXPECT_EQ(outcome, SmtpOutcome::NoAnswer);
  EXPECT_EQ(sink.disconnected, 1);
}

TEST_F(SmtpClientTest, QuitAnsweredOtherwiseStillClosesAtOnce) {
  ScriptedSmtpServer server;
  server.SetReply("QUIT", "500 not now\r\n");
  server.Start();
  ASSERT_TRUE(Send(server.Port()));
  EXPECT_EQ(outcome, SmtpOutcome::Delivered);
  EXPECT_TRUE(sink.Saw("500 not now"));  // QUIT's answer is reported, never judged
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(sink.disconnected, 1);
  server.Stop();
}

TEST_F(SmtpClientTest, LineBreaksInArgumentsAreNeverSent) {
  struct Case {
    std::string sender, recipients, subject, report, lastCommand;
  };
  const Case cases[] = {
      {"me@x\r\nRCPT TO: <evil@x>", "a@x", "Hi", "寄件人帳號含有換行字元，不予傳送",
       "HELO " + Helo()},
      {"me@x", "a@x,\r\nb@x", "Hi", "收件人帳號含有換行字元，不予傳送", "HELO " + Helo()},
      {"me@x", "a@x", "Hi\nBcc: evil@x", "主旨含有換行字元，不予傳送", "HELO " + Helo()},
      {"me@x", "a@x", "Hi\rthere", "主旨含有換行字元，不予傳送", "HELO " + Helo()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    sink = RecordingSink();
    ScriptedSmtpServer server;
    server.Start();
    ASSERT_TRUE(Send(server.Port(), c.sender, c.recipients, c.subject));
    EXPECT_TRUE(sink.Saw(c.report));
    EXPECT_EQ(outcome, SmtpOutcome::Refused);
    client.reset();
    server.Stop();
    std::vector<std::string> commands = server.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], c.lastCommand);
    EXPECT_EQ(commands.back(), "QUIT");
    EXPECT_EQ(server.Message(), "");
  }
}

TEST_F(SmtpClientTest, ConnectionFailuresAndNameLookup) {
  int unused = test::UnusedLoopbackPort();  // nothing listens there
  ASSERT_NE(unused, 0);
  EXPECT_FALSE(Send(unused));
  EXPECT_EQ(sink.statuses, std::vector<std::string>{"無法連線到遠端伺服器"});
  EXPECT_EQ(sink.connected, 0);

  sink = RecordingSink();
  EXPECT_FALSE(Send(25, "a", "b", "c", "d", ""));
  EXPECT_EQ(sink.statuses, std::vector<std::string>{"無法連線到遠端伺服器"});

  // A name goes through the resolver thread; "localhost" may list ::1 first, where nobody listens.
  sink = RecordingSink();
  ScriptedSmtpServer server;
  server.Start();
  ASSERT_TRUE(Send(server.Port(), "me@x", "a@x", "Hi", "Body", "localhost"));
  EXPECT_EQ(sink.statuses.back(), "221 bye");
}

TEST_F(SmtpClientTest, HostNameWithLineBreakIsNeverSent) {
  TARVELLE_REQUIRE_NETNS();  // root, for a UTS namespace of the child's own
  const std::string evil = "vm\r\nRCPT TO: <evil@x>";
  auto outcome = test::RunInChild(
      [&] { return ::unshare(CLONE_NEWUTS) == 0 && ::sethostname(evil.data(), evil.size()) == 0; },
      [&]() -> std::string {
        if (HostName() != evil)
          return "the host name did not take";
        std::string out;
        for (bool loggingIn : {false, true}) {  // HELO, then EHLO
          login.enabled = loggingIn;
          ScriptedSmtpServer server;
          server.Start();
          Send(server.Port());
          client.reset();
          server.Stop();
          for (const std::string& command : server.Commands())
            out += command + "|";
          out += "\n";
        }
        return out;
      });
  ASSERT_TRUE(outcome.has_value());
  std::vector<std::string> sessions;
  std::istringstream lines(*outcome);
  for (std::string line; std::getline(lines, line);)
    sessions.push_back(line);
  ASSERT_EQ(sessions.size(), 2u) << *outcome;
  EXPECT_TRUE(sessions[0].starts_with("HELO [127.0.0.1]|MAIL FROM:<me@example.net>|"))
      << sessions[0];
  EXPECT_TRUE(sessions[1].starts_with("EHLO [127.0.0.1]|AUTH LOGIN|")) << sessions[1];
  EXPECT_EQ(outcome->find("evil"), std::string::npos) << *outcome;
}

TEST_F(SmtpClientTest, StartTlsMissingOrRefusedSendsOnlyQuit) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> replies;
    std::vector<std::string> commands;  // after EHLO
    std::string report;
  };
  const Case cases[] = {
      {"not offered", {}, {"QUIT"}, "伺服器未提供 STARTTLS 加密，不以明文傳送帳號與郵件"},
      {"refused",
       {{"EHLO", "250-scripted.test\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n"},
        {"STARTTLS", "454 4.7.0 not now\r\n"}},
       {"STARTTLS", "QUIT"},
       "無效的回應(伺服器拒絕 STARTTLS 加密),期望的回應為220"},
      {"EHLO refused",
       {{"EHLO", "502 what\r\n"}},
       {"QUIT"},
       "無效的回應(伺服器拒絕問候),期望的回應為250"},
  };
  security = SmtpSecurity::StartTls;
  LogIn("u", "p");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink = RecordingSink();
    ScriptedSmtpServer server;
    for (const auto& [key, reply] : c.replies)
      server.SetReply(key, reply);
    server.Start();
    ASSERT_TRUE(Send(server.Port()));
    server.Stop();
    std::vector<std::string> expected = {"EHLO " + Helo()};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(server.Commands(), expected);
    EXPECT_TRUE(sink.Saw(c.report));
    EXPECT_FALSE(client->Encrypted());
    EXPECT_EQ(sink.statuses.back(), "221 bye");
  }
}

TEST_F(SmtpClientTest, HandshakeThatNeverFinishesEndsAtTheReplyLimit) {
  struct Case {
    const char* what;
    SmtpSecurity security;
    std::vector<std::pair<std::string, std::string>> replies;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      // Accepts the connection and never answers the ClientHello.
      {"TLS from the first byte", SmtpSecurity::ImplicitTls, {{"<greeting>", "<mute>"}}, {}},
      {"after STARTTLS",
       SmtpSecurity::StartTls,
       {{"EHLO", "250-scripted.test\r\n250 STARTTLS\r\n"}, {"STARTTLS", "220 go ahead\r\n<mute>"}},
       {"EHLO " + Helo(), "STARTTLS"}},
  };
  timeouts.reply = std::chrono::milliseconds(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    security = c.security;
    sink = RecordingSink();
    ScriptedSmtpServer server;
    for (const auto& [key, reply] : c.replies)
      server.SetReply(key, reply);
    server.Start();
    ASSERT_TRUE(Send(server.Port()));
    EXPECT_EQ(sink.statuses.back(), "TLS 加密連線失敗：伺服器未在時限內完成交握");
    // A handshake cut short may go through later; no QUIT can be said without it.
    EXPECT_EQ(outcome, SmtpOutcome::HandshakeFailed);
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(sink.disconnected, 1);
    client.reset();
    server.Stop();
    EXPECT_EQ(server.Commands(), c.commands);
  }
}

TEST(SmtpRecipients, SplitKeepsEmptyPiecesAndTrailingBlanks) {
  using Pieces = std::deque<std::string>;
  EXPECT_EQ(SmtpClient::SplitRecipients(""), Pieces{""});
  EXPECT_EQ(SmtpClient::SplitRecipients("a@x,"), (Pieces{"a@x", ""}));
  EXPECT_EQ(SmtpClient::SplitRecipients(" a@x,b@y ,c@z"), (Pieces{"a@x", "b@y ", "c@z"}));
  EXPECT_EQ(SmtpClient::SplitRecipients("\t\r\n\v\f a@x , ,"), (Pieces{"a@x ", "", ""}));
}

}  // namespace
}  // namespace tarvelle
