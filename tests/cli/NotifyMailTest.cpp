// tarvelle-cli notify mails every enabled group for real: inside a network namespace of its own,
// with a public-looking address on a veth interface and a real SMTP server on port 25, or real
// servers over TLS on 587 and 465 whose name the namespace's hosts file leads to loopback.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/ScriptedSmtpServer.h"
#include "tests/support/SmtpCaptureServer.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

// Local addresses, `smtp` as the server, and one group "Office" for boss@example.net; false when
// a command failed.
bool SetUpOneGroup(const std::string& config, const std::string& smtp) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"config", "Method", "0"},
        {"config", "SMTP", smtp},
        {"groups", "add", "Office", "--sender", "watch@example.net", "--to", "boss@example.net"}}) {
    args.insert(args.begin(), {"--config", config});
    if (test::RunCli(args).status != 0)
      return false;
  }
  return true;
}

std::string Escape(const std::string& literal) {
  static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(literal, kSpecial, R"(\$&)");
}

TEST(NotifyMail, TwoEnabledGroupsOfThreeAreMailedOnPort25) {
  TARVELLE_REQUIRE_NETNS();
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  auto cli = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--config", config});
    return test::RunCli(args);
  };
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    test::SmtpCaptureServer server("", "127.0.0.1", 25);
    if (!server.Error().empty())
      return "server: " + server.Error();
    test::WriteFile(dir.File("body.txt"), "Address <!--IP--!>\r\n.net\r\n");
    std::vector<std::vector<std::string>> setup = {
        {"config", "Method", "0"},
        {"config", "SMTP", "127.0.0.1"},
        {"groups", "add", "Office", "--sender", "watch@example.net", "--to", "boss@example.net"},
        {"groups", "add", "Quiet", "--sender", "watch@example.net", "--to", "q@example.net"},
        {"groups", "add", "Staff", "--sender", "watch@example.net", "--to",
         "a@example.net, b@example.net", "--subject", "New address", "--body-file",
         dir.File("body.txt").string()},
        {"groups", "disable", "Quiet"},
        // Groups keep the server they were saved with.
        {"config", "SMTP", "unused.invalid"},
    };
    for (const auto& args : setup) {
      if (cli(args).status != 0)
        return "setup failed";
    }
    test::ProcessResult run = cli({"notify"});
    test::WriteFile(dir.File("log"), run.out);
    auto mails = server.Mails();
    for (std::size_t i = 0; i < mails.size(); ++i) {
      std::string envelope = mails[i].sender;
      for (const std::string& r : mails[i].recipients)
        envelope += "|" + r;
      test::WriteFile(dir.File("mail" + std::to_string(i)), mails[i].bytes);
      test::WriteFile(dir.File("envelope" + std::to_string(i)), envelope);
    }
    return "status " + std::to_string(run.status) + " mails " + std::to_string(mails.size());
  });
  ASSERT_TRUE(outcome.has_value());
  ASSERT_EQ(*outcome, "status 0 mails 2") << test::ReadFile(dir.File("log"));

  const std::string date = R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)";
  EXPECT_EQ(test::ReadFile(dir.File("envelope0")), "watch@example.net|boss@example.net");
  std::string office = test::ReadFile(dir.File("mail0"));
  std::regex officeBytes(
      Escape("From: watch@example.net\r\nTo: boss@example.net\r\nCc: \r\n"
             "Subject: =?UTF-8?B?SVDmm7TmlrDpgJrnn6U=?=\r\nDate: ") +
      date +
      Escape("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
             "Content-Transfer-Encoding: 8bit\r\n\r\n"
             " Tarvelle 偵測到站台的IP已變動\r\n\r\n 目前的IP為203.0.113.5\r\n"
             " 網站的位址變成 http://203.0.113.5\r\n FTP 站台的位址變成 ftp://203.0.113.5\r\n"
             " 更新日期： ") +
      R"(\d{4} 年 \d{2} 月 \d{2} 日)" + Escape("\r\n 更新時間：") + R"(\d{2}:\d{2}:\d{2})" +
      Escape("\r\n\r\n"));
  EXPECT_TRUE(std::regex_match(office, officeBytes)) << office;

  EXPECT_EQ(test::ReadFile(dir.File("envelope1")), "watch@example.net|a@example.net|b@example.net");
  std::string staff = test::ReadFile(dir.File("mail1"));
  std::regex staffBytes(Escape("From: watch@example.net\r\nTo: a@example.net, b@example.net\r\n"
                               "Cc: \r\nSubject: New address\r\nDate: ") +
                        date + Escape("\r\n\r\nAddress 203.0.113.5\r\n.net\r\n\r\n\r\n"));
  EXPECT_TRUE(std::regex_match(staff, staffBytes)) << staff;

  // The log shows the whole dialogue of each enabled group and nothing of the disabled one.
  std::string log = test::ReadFile(dir.File("log"));
  for (const char* line :
       {"處理 'Office' 郵件群組...", "處理 'Staff' 郵件群組...", "連線到 SMTP 伺服器",
        "Connected to SMTP host", "MAIL FROM: <watch@example.net>", "RCPT TO: <boss@example.net>",
        "RCPT TO: <b@example.net>", "DATA", "354 ", "QUIT", "221 ", "中斷與 SMTP 伺服器連線",
        "IP更新完成"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("Quiet"), std::string::npos);
}

TEST(NotifyMail, ProviderOverStartTlsIsMailedAndAnExpiredCertificateIsRefused) {
  TARVELLE_REQUIRE_NETNS();
  test::TestAuthority authority;
  test::ServerCertificate good = authority.Issue("good", {"DNS:mail.tarvelle.test"});
  test::ServerCertificate expired = authority.Issue("expired", {"DNS:mail.tarvelle.test"},
                                                    test::TestAuthority::Validity::Expired);
  if (!authority.Error().empty())
    GTEST_SKIP() << "SKIPPED: " << authority.Error();
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    if (!test::PointNamesAtLoopback(dir.File("hosts"), {"mail.tarvelle.test"}))
      return "no mount namespace";
    ::setenv("SSL_CERT_FILE", authority.AuthorityFile().c_str(), 1);
    test::SmtpCaptureServer provider(test::SmtpCaptureOptions{"watcher:app-password",
                                                              "127.0.0.1",
                                                              587,
                                                              "starttls",
                                                              good.certificate.string(),
                                                              good.key.string(),
                                                              {}});
    test::SmtpCaptureServer stale(test::SmtpCaptureOptions{"watcher:app-password",
                                                           "127.0.0.1",
                                                           465,
                                                           "implicit",
                                                           expired.certificate.string(),
                                                           expired.key.string(),
                                                           {}});
    if (!provider.Error().empty() || !stale.Error().empty())
      return "server: " + provider.Error() + stale.Error();
    std::vector<std::vector<std::string>> setup = {
        {"config", "Method", "0"},
        {"config", "AUTHLOGIN", "1"},
        {"config", "AUTHUSER", "watcher"},
        {"config", "AUTHPWD", "app-password"},
        {"config", "SMTP", "mail.tarvelle.test:587"},
        {"groups", "add", "Provider", "--sender", "watch@example.net", "--to", "boss@example.net"},
        {"config", "SMTP", "mail.tarvelle.test:465"},
        {"groups", "add", "Stale", "--sender", "watch@example.net", "--to", "boss@example.net"},
    };
    for (auto args : setup) {
      args.insert(args.begin(), {"--config", config});
      if (test::RunCli(args).status != 0)
        return "setup failed";
    }
    test::ProcessResult run = test::RunCli({"--config", config, "notify"});
    return "status " + std::to_string(run.status) + " mails " +
           std::to_string(provider.Mails().size()) + "+" + std::to_string(stale.Mails().size()) +
           " auth " + std::to_string(provider.AuthAttempts().size()) + "+" +
           std::to_string(stale.AuthAttempts().size()) + "\n" + run.out + run.err;
  });
  ASSERT_TRUE(outcome.has_value());
  const std::string& out = *outcome;
  EXPECT_EQ(out.rfind("status 0 mails 1+0 auth 1+0\n", 0), 0u) << out;
  // Each group's part of the log, in order.
  std::size_t at = 0;
  for (const char* line :
       {"] 處理 'Provider' 郵件群組...", "] STARTTLS\n", "] 已建立 TLS 加密連線 (TLSv1.3)\n",
        "] ********\n", "] 221 ", "] 處理 'Stale' 郵件群組...",
        "] TLS 加密連線失敗：伺服器的憑證已過期 (certificate has expired)\n", "] IP更新完成"}) {
    std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
  EXPECT_EQ(out.find("app-password"), std::string::npos) << out;
}

TEST(NotifyMail, WithoutLibsslATlsGroupIsNotMailedAndTheLogNamesTheFile) {
  TARVELLE_REQUIRE_NETNS();
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    // The file libssl.so.3 is loaded from reads as empty, in this child alone.
    if (std::string failed = test::HideLibraries({"libssl.so.3"}); !failed.empty())
      return failed;
    // A server is there, so only the missing library can keep the client from connecting.
    test::ScriptedSmtpServer server(587);
    server.Start();
    if (!SetUpOneGroup(config, "127.0.0.1:587"))
      return "setup failed";
    test::ProcessResult run = test::RunCli({"--config", config, "notify"});
    return "status " + std::to_string(run.status) + "\n" + run.out;
  });
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->rfind("status 0\n", 0), 0u) << *outcome;
  EXPECT_NE(outcome->find("] 處理 'Office' 郵件群組...\n"), std::string::npos) << *outcome;
  EXPECT_NE(outcome->find("] TLS 加密連線失敗：無法載入 libssl.so.3\n"), std::string::npos)
      << *outcome;
  EXPECT_EQ(outcome->find("連線到 SMTP 伺服器"), std::string::npos) << *outcome;
  EXPECT_NE(outcome->find("] IP更新完成"), std::string::npos) << *outcome;
}

TEST(NotifyMail, ControlSequencesFromTheServerNeverReachTheTerminal) {
  TARVELLE_REQUIRE_NETNS();
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    // Sets the terminal's title, clears the screen and its scroll-back, rings the bell.
    test::ScriptedSmtpServer server(25);
    if (server.Port() != 25)
      return "no server on port 25";
    server.SetReply("<greeting>", "220 \x1b]0;owned\x07\x1b[2J\x1b[3J scripted.test\r\n");
    server.SetReply("QUIT", "221 \x1b[31mbye\x7f\r\n<close>");
    server.Start();
    if (!SetUpOneGroup(config, "127.0.0.1"))
      return "setup failed";
    test::ProcessResult run = test::RunCli({"--config", config, "notify"});
    server.Stop();
    return "status " + std::to_string(run.status) + "\n" + run.out + run.err;
  });
  ASSERT_TRUE(outcome.has_value());
  const std::string& out = *outcome;
  EXPECT_EQ(out.rfind("status 0\n", 0), 0u) << out;
  EXPECT_NE(out.find("] 220 \\x1b]0;owned\\x07\\x1b[2J\\x1b[3J scripted.test\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("] 221 \\x1b[31mbye\\x7f\n"), std::string::npos) << out;
  for (char c : out) {
    auto byte = static_cast<unsigned char>(c);
    EXPECT_FALSE((byte < 0x20 && c != '\n') || byte == 0x7F) << "control byte " << int{byte};
  }
}

}  // namespace
}  // namespace tarvelle
