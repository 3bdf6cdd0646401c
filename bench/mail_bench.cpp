// Mail benchmark. 1: the monitoring cycle mails 20 enabled groups through a real SMTP server on
// loopback (aiosmtpd); wall time of the whole mail step (goal: under 1 s). 2: the same 20 groups
// over STARTTLS with a login (server "127.0.0.1:587", a certificate from a test authority that
// SSL_CERT_FILE names): wall and CPU time, each group a handshake of its own. 3: a server that
// accepts the connection and never answers makes the client wait out its 10-second reply time-out;
// CPU time spent meanwhile (goal: under 0.05 s); 4: the same for a handshake never answered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "1-core/MonitoringCycle.h"
#include "1-core/PollEventPump.h"
#include "1-core/SettingsKeys.h"
#include "2-notify/MessageComposition.h"
#include "2-notify/SmtpGroupMailer.h"
#include "2-notify/StoredGroupSource.h"
#include "2-notify/StoredGroups.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SmtpCaptureServer.h"
#include "tests/support/TestAuthority.h"

namespace tarvelle {
namespace {

class FixedAddress final : public AddressMethod {
 public:
  std::string FindAddress(const MethodContext&) override { return "203.0.113.5"; }
};

// Whatever "Method" says, the address is FixedAddress's.
const MethodRow kFixedMethod[] = {
    {.id = 0, .name = "fixed", .make = [] { return std::make_unique<FixedAddress>(); }}};

class Quiet final : public AddressPublisher,
                    public DnsUpdater,
                    public CycleView,
                    public SmtpSink,
                    public Address6Finder,
                    public PassedAddressListener {
 public:
  std::string FindAddress6() override { return {}; }
  void Passed(std::string_view) override {}

  void UpdateDnsTargets(const std::string&, const std::string&) override {}
  void PublishAddressOnline(const std::string&) override {}
  void SetCountdownLabel(const std::string&) override {}
  void ShowCurrentAddress(const std::string&) override {}
  void RequestClose() override {}
  void OnStatus(const std::string&) override {}
  void OnConnected() override {}
  void OnDisconnected() override {}
};

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Mails 20 groups through `server` (named `groupServer` in each group) with one check.
int MailTwentyGroups(const test::SmtpCaptureServer& server, const std::string& groupServer,
                     bool login, const char* what, double goalSeconds) {
  test::TempDir dir;
  SettingsStore store(dir.File("Settings.reg"));
  std::vector<MailGroup> groups(20);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i].name = "Group " + std::to_string(i);
    groups[i].sender = "watch@example.net";
    groups[i].recipients = "a@example.net, b@example.net";
    groups[i].subject = std::string(kNewGroupSubject);
    groups[i].body = std::string(kNewGroupBody);
    groups[i].smtpServer = groupServer;
  }
  store.WriteBytes(keys::kEmail, WriteStoredGroups(groups));
  store.WriteInt(keys::kVersion, 1);

  PollEventPump pump;
  SystemClock clock;
  AppSettings settings;
  settings.method = 0;
  if (login) {
    settings.authLogin = 1;
    settings.authUser = "watcher";
    settings.authPassword = "s3cret";
  }
  ActivityLog log(clock);
  StoredGroupSource source(store);
  SmtpGroupMailer mailer(pump, settings, clock);
  mailer.SetPortForTesting(server.Port());
  Quiet quiet;
  MonitoringCycle cycle(CycleParts{store, settings, log, pump, kFixedMethod, quiet, quiet, source,
                                   mailer, quiet, quiet, quiet});

  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds();
  cycle.CheckAndNotify(true);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = CpuSeconds() - cpuStart;
  std::size_t delivered = server.Mails().size();
  std::printf("20 groups %s: %zu delivered, wall %.3f s, CPU %.3f s (goal: wall under %.0f s)\n",
              what, delivered, wall, cpu, goalSeconds);
  return delivered == 20 && wall < goalSeconds ? 0 : 1;
}

int MailTwentyGroupsInPlainText() {
  test::SmtpCaptureServer server;
  if (!server.Error().empty()) {
    std::fprintf(stderr, "mail_bench: %s\n", server.Error().c_str());
    return 1;
  }
  return MailTwentyGroups(server, "127.0.0.1", false, "through a local SMTP server", 1.0);
}

int MailTwentyGroupsOverStartTls() {
  test::TestAuthority authority;
  test::ServerCertificate certificate = authority.Issue("server", {"IP:127.0.0.1"});
  if (!authority.Error().empty()) {
    std::fprintf(stderr, "mail_bench: %s\n", authority.Error().c_str());
    return 1;
  }
  test::SmtpCaptureOptions options;
  options.login = "watcher:s3cret";
  options.tls = "starttls";
  options.certificate = certificate.certificate.string();
  options.key = certificate.key.string();
  test::SmtpCaptureServer server(options);
  if (!server.Error().empty()) {
    std::fprintf(stderr, "mail_bench: %s\n", server.Error().c_str());
    return 1;
  }
  ::setenv("SSL_CERT_FILE", authority.AuthorityFile().c_str(), 1);
  // The group names port 587, which chooses STARTTLS; the server listens where the system put it.
  return MailTwentyGroups(server, "127.0.0.1:587", true,
                          "over STARTTLS with a login through a local SMTP server", 1.0);
}

int WaitOnSilentServer(SmtpSecurity security, const char* what) {
  // Listening is enough: the kernel completes the handshake, and nobody ever writes.
  int port = 0;
  UniqueFd listener = test::BindLoopback(port);
  if (!listener || ::listen(listener.get(), 1) != 0) {
    std::fprintf(stderr, "mail_bench: cannot listen\n");
    return 1;
  }
  PollEventPump pump;
  SystemClock clock;
  Quiet quiet;
  SmtpClient client(pump, SmtpLogin{}, clock, &quiet);  // the real 10-second reply time-out
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds();
  client.SendMail("127.0.0.1", static_cast<std::uint16_t>(port), "a@x", "b@x", "s", "body",
                  security);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = CpuSeconds() - cpuStart;
  std::printf("silent server: waited %.3f s for %s, CPU %.4f s (goal: under 0.05 s)\n", wall, what,
              cpu);
  return cpu < 0.05 ? 0 : 1;
}

}  // namespace
}  // namespace tarvelle

int main() {
  using tarvelle::SmtpSecurity;
  int failures = tarvelle::MailTwentyGroupsInPlainText();
  failures += tarvelle::MailTwentyGroupsOverStartTls();
  failures += tarvelle::WaitOnSilentServer(SmtpSecurity::Plain, "the greeting");
  failures += tarvelle::WaitOnSilentServer(SmtpSecurity::ImplicitTls, "the TLS handshake");
  return failures == 0 ? 0 : 1;
}
