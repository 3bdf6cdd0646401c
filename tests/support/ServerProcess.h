#pragma once
// A server started by a test fixture: a child process whose stdout and stderr are collected in the
// background, stopped by its PID (SIGTERM, then waited for) when the object goes.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "1-core/UniqueFd.h"

namespace tarvelle::test {

class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& argv);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  // Waits until the output so far contains `text`; false when the limit passed or the process
  // ended first.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds limit);
  std::string Output() const;

 private:
  void Drain(int fd);

  pid_t pid_ = -1;
  std::thread drainer_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool ended_ = false;
};

// A TCP socket bound to 127.0.0.1 on `port`, or, when `port` is 0, on one the system picks (then
// stored in `port`); not yet listening. Empty when that failed.
UniqueFd BindLoopback(int& port);

// A loopback port that nothing listens on (bound, then released).
int UnusedLoopbackPort();

}  // namespace tarvelle::test
