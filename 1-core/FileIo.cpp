#include "1-core/FileIo.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarvelle {

ReadResult ReadToEnd(int fd, std::size_t limit) {
  ReadResult result;
  char buffer[65536];
  for (;;) {
    std::size_t want = std::min(sizeof buffer, limit + 1 - result.bytes.size());
    ssize_t n = ::read(fd, buffer, want);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      result.error = errno;
      return result;
    }
    if (n == 0)
      return result;
    result.bytes.append(buffer, static_cast<std::size_t>(n));
    if (result.bytes.size() > limit) {
      result.error = EFBIG;
      return result;
    }
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n == 0)
      errno = EIO;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace tarvelle
