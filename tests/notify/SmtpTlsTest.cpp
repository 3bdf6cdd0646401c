// Mail over TLS through a real server (aiosmtpd) on the ports a provider uses, in a network
// namespace of the test's own where the server's name leads to loopback and the test authority is
// the only one trusted: deliveries over STARTTLS and TLS from the first byte, every refused
// certificate, a server that does not offer STARTTLS, AUTH PLAIN, BODY=8BITMIME. Also how a
// group's server text gives the host, the port and the security.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "1-core/AppSettings.h"
#include "1-core/PollEventPump.h"
#include "2-notify/Base64.h"
#include "2-notify/MessageComposition.h"
#include "2-notify/SmtpGroupMailer.h"
#include "tests/notify/RecordingSink.h"
#include "tests/support/SmtpCaptureServer.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::ServerCertificate;
using test::TestAuthority;

constexpr const char* kServerName = "mail.tarvelle.test";

TEST(SmtpServerAddress, HostPortAndSecurity) {
  struct Case {
    std::string text;
    std::string host;
    std::uint16_t port;
    SmtpSecurity security;
  };
  const Case cases[] = {
      {"smtp.example.com", "smtp.example.com", 25, SmtpSecurity::Plain},
      {"smtp.example.com:25", "smtp.example.com", 25, SmtpSecurity::Plain},
      {"smtp.example.com:587", "smtp.example.com", 587, SmtpSecurity::StartTls},
      {"smtp.example.com:465", "smtp.example.com", 465, SmtpSecurity::ImplicitTls},
      {"10.0.0.1:2525", "10.0.0.1", 2525, SmtpSecurity::StartTls},
      {"[2001:db8::1]:465", "2001:db8::1", 465, SmtpSecurity::ImplicitTls},
      {"[2001:db8::1]", "2001:db8::1", 25, SmtpSecurity::Plain},
      {"2001:db8::1", "2001:db8::1", 25, SmtpSecurity::Plain},
      // Not a port: the text stays whole, and such a host cannot be reached.
      {"smtp.example.com:", "smtp.example.com:", 25, SmtpSecurity::Plain},
      {"smtp.example.com:0", "smtp.example.com:0", 25, SmtpSecurity::Plain},
      {"smtp.example.com:65536", "smtp.example.com:65536", 25, SmtpSecurity::Plain},
      {"smtp.example.com:58x", "smtp.example.com:58x", 25, SmtpSecurity::Plain},
      {"", "", 25, SmtpSecurity::Plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SmtpServerAddress address = ParseSmtpServer(c.text);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(SecurityForPort(address.port), c.security);
  }
}

// What one group's mail came to, gathered in the namespace's child.
struct Outcome {
  int mails = 0;
  std::string login, options, auth;
  std::vector<std::string> statuses;

  bool Saw(const std::string& line) const {
    return std::find(statuses.begin(), statuses.end(), line) != statuses.end();
  }
  bool SawStarting(const std::string& prefix) const {
    return std::any_of(statuses.begin(), statuses.end(),
                       [&](const std::string& s) { return s.starts_with(prefix); });
  }
};

std::string Encode(const Outcome& o) {
  std::string out = std::to_string(o.mails) + "\n" + o.login + "\n" + o.options + "\n" + o.auth;
  for (const std::string& status : o.statuses)
    out += "\n" + status;
  return out;
}

Outcome Decode(const std::string& text) {
  Outcome o;
  std::istringstream lines(text);
  std::string mails;
  std::getline(lines, mails);
  o.mails = std::atoi(mails.c_str());
  std::getline(lines, o.login);
  std::getline(lines, o.options);
  std::getline(lines, o.auth);
  std::string line;
  while (std::getline(lines, line))
    o.statuses.push_back(line);
  return o;
}

class SmtpTlsTest : public ::testing::Test {
 protected:
  enum class Cert { Good, OtherName, Expired, UnknownAuthority };

  static void SetUpTestSuite() {
    trusted_ = std::make_unique<TestAuthority>();
    stranger_ = std::make_unique<TestAuthority>("Somebody Else's Authority");
    certificates_[0] = trusted_->Issue("good", {std::string("DNS:") + kServerName});
    certificates_[1] = trusted_->Issue("other", {"DNS:other.tarvelle.test"});
    certificates_[2] = trusted_->Issue("expired", {std::string("DNS:") + kServerName},
                                       TestAuthority::Validity::Expired);
    certificates_[3] = stranger_->Issue("unknown", {std::string("DNS:") + kServerName});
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

  // Starts a server as `options` say on `port` of the namespace's loopback, mails one group
  // through `groupServer` as the cycle would (then waits for the connection's end) and reports.
  std::optional<Outcome> MailOnce(test::SmtpCaptureOptions options, Cert cert,
                                  const std::string& groupServer, bool login,
                                  const std::string& body) {
    options.certificate = certificates_[static_cast<int>(cert)].certificate.string();
    options.key = certificates_[static_cast<int>(cert)].key.string();
    options.login = "watcher:s3cret";
    auto text = test::RunInNewNetns({"ip link set lo up"}, [&]() -> std::string {
      if (!test::PointNamesAtLoopback(dir_.File("hosts"), {kServerName}))
        return "no mount namespace";
      ::setenv("SSL_CERT_FILE", trusted_->AuthorityFile().c_str(), 1);
      ::setenv("SSL_CERT_DIR", dir_.Path().c_str(), 1);  // nothing trusted there
      test::SmtpCaptureServer server(options);
      if (!server.Error().empty())
        return "server: " + server.Error();
      AppSettings settings;
      settings.authLogin = login ? 1 : 0;
      settings.authUser = "watcher";
      settings.authPassword = "s3cret";
      PollEventPump pump;
      FixedClock clock{test::MakeTm(2026, 12, 6, 10, 5, 3), test::MakeTm(2026, 12, 6, 2, 5, 3)};
      SmtpGroupMailer mailer(pump, settings, clock);
      test::RecordingSink sink;
      MailGroup group;
      group.sender = "watch@example.net";
      group.recipients = "boss@example.net";
      group.subject = "New address";
      group.body = body;
      group.smtpServer = groupServer;
      mailer.SendGroupMail(sink, "203.0.113.5", {}, group);
      mailer.DestroyCurrentClient();
      Outcome o;
      std::vector<test::CapturedMail> mails = server.Mails();
      o.mails = static_cast<int>(mails.size());
      if (!mails.empty()) {
        o.login = mails[0].login;
        o.options = mails[0].options;
      }
      for (const std::string& attempt : server.AuthAttempts())
        o.auth += (o.auth.empty() ? "" : "; ") + attempt;
      o.statuses = sink.statuses;
      return Encode(o);
    });
    if (!text || text->empty() || !std::isdigit(static_cast<unsigned char>(text->front()))) {
      ADD_FAILURE() << "the namespace's child failed: " << text.value_or("(nothing)");
      return std::nullopt;
    }
    return Decode(*text);
  }

  test::TempDir dir_;
  static std::unique_ptr<TestAuthority> trusted_, stranger_;
  static ServerCertificate certificates_[4];
};

std::unique_ptr<TestAuthority> SmtpTlsTest::trusted_, SmtpTlsTest::stranger_;
ServerCertificate SmtpTlsTest::certificates_[4];

TEST_F(SmtpTlsTest, ProvidersPortsCertificatesAndLogins) {
  const std::string chinese(kNewGroupBody);  // 8-bit text
  const std::string server587 = std::string(kServerName) + ":587";
  const std::string server465 = std::string(kServerName) + ":465";
  const std::string refused = "TLS 加密連線失敗：";
  struct Case {
    const char* what;
    std::string tls;  // the server's
    int port;
    Cert cert;
    std::vector<std::string> excludeAuth;
    std::string groupServer;
    bool login;
    std::string body;
    // Expected: mails delivered, the login and MAIL FROM parameters the server saw, its login
    // attempts, and one line the client reported.
    int mails;
    std::string seenLogin, options, auth, line;
  };
  const Case cases[] = {
      {"587 delivered with login",
       "starttls",
       587,
       Cert::Good,
       {},
       server587,
       true,
       chinese,
       1,
       "watcher",
       "BODY=8BITMIME",
       "LOGIN watcher ok",
       "已建立 TLS 加密連線 (TLSv1.3)"},
      {"465 delivered with login",
       "implicit",
       465,
       Cert::Good,
       {},
       server465,
       true,
       chinese,
       1,
       "watcher",
       "BODY=8BITMIME",
       "LOGIN watcher ok",
       "已建立 TLS 加密連線 (TLSv1.3)"},
      {"PLAIN when LOGIN is not offered",
       "starttls",
       587,
       Cert::Good,
       {"LOGIN"},
       server587,
       true,
       "ASCII only",
       1,
       "watcher",
       "",
       "PLAIN watcher ok",
       "AUTH PLAIN ********"},
      {"587 without a login, ASCII text",
       "starttls",
       587,
       Cert::Good,
       {},
       server587,
       false,
       "ASCII only",
       1,
       "",
       "",
       "",
       "MAIL FROM:<watch@example.net>"},
      {"port 25 with AUTHLOGIN says BODY=8BITMIME",
       "",
       25,
       Cert::Good,
       {},
       kServerName,
       true,
       chinese,
       1,
       "watcher",
       "BODY=8BITMIME",
       "LOGIN watcher ok",
       "MAIL FROM:<watch@example.net> BODY=8BITMIME"},
      {"certificate of another name",
       "starttls",
       587,
       Cert::OtherName,
       {},
       server587,
       true,
       chinese,
       0,
       "",
       "",
       "",
       refused + "伺服器的憑證不屬於 mail.tarvelle.test (hostname mismatch)"},
      {"expired certificate",
       "implicit",
       465,
       Cert::Expired,
       {},
       server465,
       true,
       chinese,
       0,
       "",
       "",
       "",
       refused + "伺服器的憑證已過期 (certificate has expired)"},
      {"unknown authority",
       "starttls",
       587,
       Cert::UnknownAuthority,
       {},
       server587,
       true,
       chinese,
       0,
       "",
       "",
       "",
       refused + "伺服器的憑證由不受信任的憑證機構簽發 (unable to get local issuer certificate)"},
      {"587 without STARTTLS offered",
       "",
       587,
       Cert::Good,
       {},
       server587,
       true,
       chinese,
       0,
       "",
       "",
       "",
       "伺服器未提供 STARTTLS 加密，不以明文傳送帳號與郵件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SmtpCaptureOptions options;
    options.port = c.port;
    options.tls = c.tls;
    options.excludeAuth = c.excludeAuth;
    std::optional<Outcome> o = MailOnce(options, c.cert, c.groupServer, c.login, c.body);
    if (!o)
      continue;
    std::string log;
    for (const std::string& s : o->statuses)
      log += s + "\n";
    EXPECT_EQ(o->mails, c.mails) << log;
    EXPECT_EQ(o->login, c.seenLogin);
    EXPECT_EQ(o->options, c.options);
    EXPECT_EQ(o->auth, c.auth);
    EXPECT_TRUE(o->Saw(c.line)) << log;
    // The password is never reported, in clear or encoded.
    for (const std::string& s : o->statuses) {
      EXPECT_EQ(s.find("s3cret"), std::string::npos) << s;
      EXPECT_EQ(s.find(Base64::Encode("s3cret")), std::string::npos) << s;
      EXPECT_EQ(s.find(Base64::Encode(std::string("\0watcher\0s3cret", 15))), std::string::npos)
          << s;
    }
    if (c.mails == 0) {
      // Nothing of the login or the mail went out.
      EXPECT_FALSE(o->SawStarting("AUTH")) << log;
      EXPECT_FALSE(o->SawStarting("MAIL FROM")) << log;
    }
  }
}

TEST_F(SmtpTlsTest, StartTlsDialogueSaysEhloAgainAfterTheHandshake) {
  test::SmtpCaptureOptions options;
  options.port = 587;
  options.tls = "starttls";
  std::optional<Outcome> o =
      MailOnce(options, Cert::Good, std::string(kServerName) + ":587", true, "ASCII only");
  ASSERT_TRUE(o.has_value());
  // The commands the client reported sending, in order, up to the login.
  std::vector<std::string> sent;
  for (const std::string& s : o->statuses) {
    if (s.starts_with("EHLO") || s == "STARTTLS" || s.starts_with("已建立") ||
        s.starts_with("AUTH") || s == "********")
      sent.push_back(s.starts_with("EHLO") ? "EHLO" : s);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"EHLO", "STARTTLS", "已建立 TLS 加密連線 (TLSv1.3)",
                                            "EHLO", "AUTH LOGIN", "********"}));
  EXPECT_TRUE(o->statuses.back().starts_with("221")) << Encode(*o);
}

}  // namespace
}  // namespace tarvelle
