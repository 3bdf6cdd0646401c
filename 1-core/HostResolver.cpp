#include "1-core/HostResolver.h"

#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "1-core/UniqueFd.h"

namespace tarvelle {
namespace {

// Shared by the caller and the helper thread. The pipe's read end lives here too, so a lookup
// that the caller gave up still writes into an open pipe: a write into a pipe without a reader
// would raise SIGPIPE and end the program.
struct Lookup {
  std::mutex mutex;
  std::vector<SocketAddress> addresses;
  UniqueFd readEnd;
  UniqueFd done;  // write end; a byte says the lookup is over
};

std::vector<SocketAddress> GetAddresses(const std::string& host, std::uint16_t port, int family,
                                        int flags) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  std::vector<SocketAddress> out;
  std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
    return out;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_addrlen > sizeof(sockaddr_storage))
      continue;
    SocketAddress address;
    std::memcpy(&address.storage, ai->ai_addr, ai->ai_addrlen);
    address.length = ai->ai_addrlen;
    address.family = ai->ai_family;
    out.push_back(address);
  }
  ::freeaddrinfo(list);
  return out;
}

}  // namespace

std::vector<SocketAddress> ResolveHost(EventPump& pump, const std::string& host, std::uint16_t port,
                                       int family, std::chrono::steady_clock::time_point deadline) {
  if (host.empty() || host.find('\0') != std::string::npos)
    return {};
  std::vector<SocketAddress> numeric = GetAddresses(host, port, family, AI_NUMERICHOST);
  if (!numeric.empty())
    return numeric;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return {};
  auto lookup = std::make_shared<Lookup>();
  lookup->readEnd.Reset(fds[0]);
  lookup->done.Reset(fds[1]);
  try {
    std::thread([lookup, host, port, family] {
      std::vector<SocketAddress> found = GetAddresses(host, port, family, 0);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->addresses = std::move(found);
      char byte = 1;
      ssize_t ignored = ::write(lookup->done.get(), &byte, 1);
      (void)ignored;
    }).detach();
  } catch (const std::system_error&) {
    return {};
  }
  if (!WaitForSocket(pump, lookup->readEnd.get(), kSocketReadable, deadline))
    return {};
  std::lock_guard<std::mutex> lock(lookup->mutex);
  return lookup->addresses;
}

}  // namespace tarvelle
