// Mail benchmark. 1: the monitoring cycle mails 20 enabled groups through a real SMTP server on
// loopback (aiosmtpd); wall time of the whole mail step (goal: under 1 s). 2: a server that
// accepts the connection and never answers makes the client wait out its 10-second reply time-out;
// CPU time spent meanwhile (goal: under 0.05 s).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "core/MonitoringCycle.h"
#include "core/PollEventPump.h"
#include "core/SettingsKeys.h"
#include "notify/MessageComposition.h"
#include "notify/SmtpGroupMailer.h"
#include "notify/StoredGroupSource.h"
#include "notify/StoredGroups.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SmtpCaptureServer.h"

namespace tarvelle {
namespace {

class FixedAddress final : public AddressMethods {
 public:
  bool DetectLocalAddress(std::string& address) override {
    address = "203.0.113.5";
    return true;
  }
  std::string DetectRouteTraceAddress() override { return "203.0.113.5"; }
  bool DetectWebPageAddress(std::string& address) override { return DetectLocalAddress(address); }
};

class Quiet final : public AddressPublisher, public CycleView, public CSmtpSink {
 public:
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

int MailTwentyGroups() {
  test::SmtpCaptureServer server;
  if (!server.Error().empty()) {
    std::fprintf(stderr, "mail_bench: %s\n", server.Error().c_str());
    return 1;
  }
  test::TempDir dir;
  SettingsStore store(dir.File("Settings.reg"));
  std::vector<CEmail> groups(20);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i].m_strName = "Group " + std::to_string(i);
    groups[i].m_strSender = "watch@example.net";
    groups[i].m_strRecipients = "a@example.net, b@example.net";
    groups[i].m_strSubject = std::string(kNewGroupSubject);
    groups[i].m_strBody = std::string(kNewGroupBody);
    groups[i].m_strSmtpServer = "127.0.0.1";
  }
  store.WriteBytes(keys::kEmail, WriteStoredGroups(groups));
  store.WriteInt(keys::kVersion, 1);

  PollEventPump pump;
  SystemClock clock;
  AppSettings settings;
  settings.Method = 0;
  ActivityLog log(clock);
  FixedAddress methods;
  StoredGroupSource source(store);
  SmtpGroupMailer mailer(pump, store, clock);
  mailer.SetPortForTesting(server.Port());
  Quiet quiet;
  MonitoringCycle cycle(
      CycleParts{store, settings, log, pump, methods, source, mailer, quiet, quiet});

  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds();
  cycle.CheckAndNotify(true);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = CpuSeconds() - cpuStart;
  std::size_t delivered = server.Mails().size();
  std::printf(
      "20 groups through a local SMTP server: %zu delivered, wall %.3f s, CPU %.3f s "
      "(goal: wall under 1 s)\n",
      delivered, wall, cpu);
  return delivered == 20 && wall < 1.0 ? 0 : 1;
}

int WaitOnSilentServer() {
  // Listening is enough: the kernel completes the handshake, and nobody ever writes.
  int port = 0;
  UniqueFd listener = test::BindLoopback(port);
  if (!listener || ::listen(listener.get(), 1) != 0) {
    std::fprintf(stderr, "mail_bench: cannot listen\n");
    return 1;
  }
  test::TempDir dir;
  SettingsStore store(dir.File("Settings.reg"));
  PollEventPump pump;
  SystemClock clock;
  Quiet quiet;
  CSmtpClient client(pump, store, clock, &quiet);  // the real 10-second reply time-out
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds();
  client.SendMail("127.0.0.1", static_cast<std::uint16_t>(port), "a@x", "b@x", "s", "body");
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = CpuSeconds() - cpuStart;
  std::printf("silent server: waited %.3f s for the greeting, CPU %.4f s (goal: under 0.05 s)\n",
              wall, cpu);
  return cpu < 0.05 ? 0 : 1;
}

}  // namespace
}  // namespace tarvelle

int main() {
  int failures = tarvelle::MailTwentyGroups();
  failures += tarvelle::WaitOnSilentServer();
  return failures == 0 ? 0 : 1;
}
