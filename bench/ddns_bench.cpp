// Dynamic-DNS benchmark: 1000 due targets (dyndns2, each its own host) updated by one check
// against the tests' HTTPS server on loopback (a certificate from a test authority that
// SSL_CERT_FILE names). Prints the wall time of the update, how many times the settings file was
// written (renamed into place, seen through inotify) and its size, so the bytes written are about
// the two multiplied.
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "1-core/ActivityLog.h"
#include "1-core/AppSettings.h"
#include "1-core/Clock.h"
#include "1-core/PollEventPump.h"
#include "1-core/SettingsStore.h"
#include "1-core/UniqueFd.h"
#include "2-notify/DdnsTargets.h"
#include "2-notify/DdnsUpdater.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

constexpr int kTargets = 1000;

// How many times `name` was renamed into the watched folder, of the events waiting.
int RenamesInto(int watch, const std::string& name) {
  int count = 0;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got <= 0)
      return count;
    for (char* at = buffer; at < buffer + got;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name == event->name)
        ++count;
      at += sizeof(inotify_event) + event->len;
    }
  }
}

int Run() {
  test::TestAuthority authority;
  test::ServerCertificate certificate = authority.Issue("ddns", {"IP:127.0.0.1"});
  if (!authority.Error().empty()) {
    std::fprintf(stderr, "no test authority: %s\n", authority.Error().c_str());
    return 1;
  }
  ::setenv("SSL_CERT_FILE", authority.AuthorityFile().c_str(), 1);
  test::HttpTestServer server(R"({"*": {"parts": [{"text": "good 203.0.113.5\n"}]}})", 0,
                              certificate.certificate.string(), certificate.key.string());
  if (!server.Started()) {
    std::fprintf(stderr, "no server: %s\n", server.Output().c_str());
    return 1;
  }
  test::TempDir dir;
  const std::filesystem::path file = dir.File("Settings.reg");
  SettingsStore store(file);
  const std::string updateUrl =
      "https://127.0.0.1:" + std::to_string(server.Port()) + "/nic/update";
  store.Update([&](SettingsDocument& document) {
    for (int i = 0; i < kTargets; ++i) {
      DdnsTarget target;
      target.name = "t" + std::to_string(i);
      target.service = "dyndns2";
      target.server = updateUrl;
      target.hosts = {"h" + std::to_string(i) + ".example.org"};
      target.user = "bob";
      target.secret = "s3cret";
      PutDdnsTarget(document, target);
    }
    return true;
  });

  UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // IN_CREATE too: each write's temporary name comes between two renames, so the kernel cannot
  // fold identical rename events into one.
  if (!watch || ::inotify_add_watch(watch.get(), dir.Path().c_str(), IN_MOVED_TO | IN_CREATE) < 0) {
    std::fprintf(stderr, "no inotify: %s\n", std::strerror(errno));
    return 1;
  }
  SystemClock clock;
  ActivityLog log(clock);
  PollEventPump pump;
  AppSettings settings;
  DdnsUpdater updater(store, settings, log, pump, clock);
  auto start = std::chrono::steady_clock::now();
  updater.UpdateDnsTargets("203.0.113.5", {});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int writes = RenamesInto(watch.get(), "Settings.reg");

  int ok = 0;
  for (const DdnsTarget& target : DdnsTargetsIn(store.ReadAll()))
    ok += target.address == "203.0.113.5" ? 1 : 0;
  auto size = std::filesystem::file_size(file);
  std::printf("ddns: %d due targets, %zu requests, %d stored as updated\n", kTargets,
              server.Requests().size(), ok);
  std::printf("ddns: %.2f s, %d settings file writes of %ju bytes (about %.1f MB written)\n",
              seconds, writes, static_cast<std::uintmax_t>(size),
              writes * static_cast<double>(size) / 1e6);
  return ok == kTargets ? 0 : 1;
}

}  // namespace
}  // namespace tarvelle

int main() {
  return tarvelle::Run();
}
