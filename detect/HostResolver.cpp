#include "detect/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "core/UniqueFd.h"

namespace tarvelle {
namespace {

std::optional<in_addr> LookUp(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) {
    return std::nullopt;
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, &::freeaddrinfo);
  sockaddr_in first{};
  std::memcpy(&first, list->ai_addr, sizeof first);
  return first.sin_addr;
}

}  // namespace

std::optional<in_addr> ResolveIpv4(EventPump& pump, const std::string& name) {
  in_addr address{};
  if (::inet_aton(name.c_str(), &address) != 0)
    return address;
  if (name.empty())
    return std::nullopt;

  UniqueFd done(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!done)
    return LookUp(name);
  std::optional<in_addr> result;
  std::thread worker;
  try {
    worker = std::thread([&result, &name, fd = done.get()] {
      result = LookUp(name);
      ::eventfd_write(fd, 1);
    });
  } catch (const std::system_error&) {
    return LookUp(name);  // no thread to be had: resolve here, blocking
  }
  // The worker always finishes; each wait sleeps until it has written or an hour has passed.
  while (!WaitForSocket(pump, done.get(), kSocketReadable,
                        std::chrono::steady_clock::now() + std::chrono::hours(1))) {
  }
  worker.join();
  return result;
}

std::string ResolveHostAddress(EventPump& pump, const std::string& name) {
  std::optional<in_addr> address = ResolveIpv4(pump, name);
  if (!address)
    return name;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &*address, text, sizeof text);
  return text;
}

}  // namespace tarvelle
