#pragma once
// Shared test helpers: temporary folders, child processes, and network namespaces made by the
// test itself (they need root; tests that need them skip with the reason when they cannot run).
#include <gtest/gtest.h>

#include <sys/types.h>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "1-core/ActivityLog.h"
#include "tests/support/FixedClock.h"

namespace tarvelle::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path File(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A calendar moment for a FixedClock (month 1 to 12, weekday 0 = Sunday).
std::tm MakeTm(int year, int month, int day, int hour, int minute, int second, int weekday = 0);

std::string ReadFile(const std::filesystem::path& path);

// Plants links to `target` at every name a damaged copy of `settings` made in the next ten seconds
// would have had in the old naming (SETTINGS.damaged-YYYYmmdd-HHMMSS).
void PlantDamagedCopyLinks(const std::filesystem::path& settings,
                           const std::filesystem::path& target);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The log's lines without their "[%H:%M:%S] " prefix.
std::vector<std::string> LogMessages(const ActivityLog& log);
// Printed log lines (a program's output) without their "[%H:%M:%S] " prefix.
std::string WithoutTimes(const std::string& output);

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Starts argv[0] (searched in PATH) with stdin from `stdinFd` (/dev/null when -1) and
// stdout/stderr on the given descriptors; the child's pid, or -1.
pid_t SpawnProcess(const std::vector<std::string>& argv, int stdoutFd, int stderrFd,
                   int stdinFd = -1);

// Runs argv[0] (searched in PATH) with the arguments and waits for it; `input`, when given, is
// its standard input.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::optional<std::string>& input = std::nullopt);

// Runs tarvelle-cli with these arguments (and standard input).
ProcessResult RunCli(const std::vector<std::string>& args,
                     const std::optional<std::string>& input = std::nullopt);

// Runs `sh -c command`; true when it exited with 0.
bool Shell(const std::string& command);

// Empty when network namespaces can be made here; otherwise why not.
std::string NetnsUnavailableReason();

// Forks a child that calls `enter` (which may change namespaces; false ends the child) and then
// `body`, and hands back what `body` returned. Empty when the child failed before it finished.
std::optional<std::string> RunInChild(const std::function<bool()>& enter,
                                      const std::function<std::string()>& body);

// Setup commands for RunInNewNetns: loopback up and 203.0.113.5 (a documentation address the
// local method takes for public) on a veth interface, as a machine that holds its public address.
std::vector<std::string> PublicAddressSetup();

// Forks a child that enters a new network namespace, runs the `setup` shell commands there (the
// child is root, so `ip` works), then calls `body` and hands back what it returns. Empty when the
// child failed before `body` finished.
std::optional<std::string> RunInNewNetns(const std::vector<std::string>& setup,
                                         const std::function<std::string()>& body);

}  // namespace tarvelle::test

#define TARVELLE_REQUIRE_NETNS()                                            \
  do {                                                                      \
    std::string why_ = ::tarvelle::test::NetnsUnavailableReason();          \
    if (!why_.empty())                                                      \
      GTEST_SKIP() << "SKIPPED: needs network namespaces (" << why_ << ")"; \
  } while (0)
