// Whatever arrives on an ICMP socket: raw packets, datagram replies and error-queue payloads are
// read without going out of bounds, and what matches really is the probe's answer.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "2-detect/IcmpPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tarvelle::EchoProbe probe{::inet_addr("203.0.113.9"), 0x4242, 7};
  static const std::uint32_t router = ::inet_addr("192.168.1.1");
  std::span<const std::uint8_t> bytes(data, size);
  if (auto answer = tarvelle::MatchRawPacket(bytes, probe)) {
    if (answer->dataSize > size)
      std::abort();
  }
  if (auto answer = tarvelle::MatchDatagramReply(bytes, router, probe)) {
    if (answer->status != 0 || answer->dataSize + 8 != size)
      std::abort();
  }
  if (size > 2) {
    if (auto answer =
            tarvelle::MatchQueuedError(bytes.subspan(2), data[0], data[1], router, probe)) {
      if (answer->status == 0 || answer->dataSize + 10 != size)
        std::abort();
    }
  }
  return 0;
}
