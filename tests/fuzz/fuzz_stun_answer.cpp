// The STUN answer reader: any datagram must be read without harm. Read against its own
// transaction id (so the fuzzer reaches the attributes) and against another one, which never
// gives an answer; an answer is a whole message of the length its header says.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "2-detect/StunMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> datagram(data, size);
  tarvelle::StunTransactionId own{};
  if (size >= tarvelle::kStunHeaderSize)
    std::copy(data + 8, data + 20, own.begin());
  tarvelle::StunTransactionId other = own;
  other[0] ^= 0xFF;

  const tarvelle::StunAnswer answer = tarvelle::ReadStunAnswer(datagram, own);
  if (tarvelle::ReadStunAnswer(datagram, other).kind != tarvelle::StunAnswerKind::NotAnAnswer)
    std::abort();
  if (answer.kind == tarvelle::StunAnswerKind::NotAnAnswer)
    return 0;
  if (size < tarvelle::kStunHeaderSize || (size - tarvelle::kStunHeaderSize) % 4 != 0 ||
      static_cast<std::size_t>(data[2] << 8 | data[3]) != size - tarvelle::kStunHeaderSize)
    std::abort();
  if (answer.kind == tarvelle::StunAnswerKind::Error && answer.mapped)
    std::abort();
  if (answer.errorCode < 0 || answer.errorCode > 799)
    std::abort();
  return 0;
}
