#pragma once
// Whole reads and writes on a descriptor. A read is always bounded: it stops one byte past its
// limit, so a device that never ends (or a file grown huge) costs no more than that. Both go on
// after EINTR.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelle {

struct ReadResult {
  std::string bytes;
  int error = 0;  // 0: read to the end; EFBIG: more than the limit; else the read's errno

  explicit operator bool() const { return error == 0; }
};

ReadResult ReadToEnd(int fd, std::size_t limit);

// Every byte of `bytes`; false (errno tells why) when a write fails or writes nothing.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace tarvelle
