#include "tests/support/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "1-core/UniqueFd.h"
#include "tests/support/TestSupport.h"

namespace tarvelle::test {

ServerProcess::ServerProcess(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return;
  pid_ = SpawnProcess(argv, fds[1], fds[1]);
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    return;
  }
  drainer_ = std::thread([this, fd = fds[0]] { Drain(fd); });
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (drainer_.joinable())
    drainer_.join();
}

void ServerProcess::Drain(int fd) {
  UniqueFd owner(fd);
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    std::lock_guard lock(mutex_);
    if (n <= 0) {
      ended_ = true;
      changed_.notify_all();
      return;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
}

bool ServerProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    // The wait also ends when the pipe closes; the result is true only if the text is actually
    // present.
    return output_.find(text) != std::string::npos || ended_;
  }) && output_.find(text) != std::string::npos;
}

std::string ServerProcess::Output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

UniqueFd BindLoopback(int& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t size = sizeof address;
  // Cleared first so a failing bind or getsockname leaves port at 0.
  port = 0;
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return UniqueFd();
  }
  port = ntohs(address.sin_port);
  return fd;
}

int UnusedLoopbackPort() {
  int port = 0;
  // Port 0 asks the system for a free port.
  BindLoopback(port);  // released again on return
  return port;
}

}  // namespace tarvelle::test
