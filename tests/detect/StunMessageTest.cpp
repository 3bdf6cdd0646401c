/*
 * Checks the STUN message code: the exact bytes of a binding request, and how ReadStunAnswer sorts
 * datagrams built by StunTestMessage into non-answers, errors and successes. Read turns each
 * StunAnswer into one short string, so a table of cases can be compared with EXPECT_EQ and each
 * failure names its case.
 */
#include "2-detect/StunMessage.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/detect/StunTestMessages.h"

namespace tarvelle {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kStunTestId;
using test::StunAttribute;
using test::StunTestMessage;
using test::XorMapped;

// Gives "none" for a datagram that is not an answer, "error N" with the server's code, "success
// without address" when no IPv4 address came back, or the address in dotted form. The id defaults
// to the one the test messages carry.
std::string Read(const Bytes& datagram, const StunTransactionId& id = kStunTestId) {
  const StunAnswer answer = ReadStunAnswer(datagram, id);
  switch (answer.kind) {
    case StunAnswerKind::NotAnAnswer:
      return "none";
    case StunAnswerKind::Error:
      return "error " + std::to_string(answer.errorCode);
    case StunAnswerKind::Success:
      break;
  }
  // A success can lack an IPv4 address, for example when it has no attributes or only an IPv6 one.
  if (!answer.mapped)
    return "success without address";
  // INET_ADDRSTRLEN holds the longest dotted IPv4 text plus its terminator, so inet_ntop cannot
  // run out of room.
  char text[INET_ADDRSTRLEN];
  ::inet_ntop(AF_INET, &*answer.mapped, text, sizeof text);
  return text;
}

TEST(StunMessage, BindingRequestHasTheCookieAndTheId) {
  const auto request = StunBindingRequest(kStunTestId);
  // Twenty bytes: the binding request type 0x0001, a body length of 0, the four cookie bytes, then
  // the twelve bytes of kStunTestId.
  const Bytes expected = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 1,  2,
                          3,    4,    5,    6,    7,    8,    9,    10,   11, 12};
  EXPECT_EQ(Bytes(request.begin(), request.end()), expected);
}

TEST(StunMessage, ReadsOnlyWholeAnswersToThisRequest) {
  const Bytes mapped = {0, 1, 0x9C, 0x40, 61, 2, 3, 4};  // MAPPED-ADDRESS 61.2.3.4:40000
  // Family 2 with sixteen address bytes, so the reader finds no IPv4 address in it.
  const Bytes mapped6 = {0, 2, 0x9C, 0x40, 0x20, 0x01, 0x0D, 0xB8, 0, 0,
                         0, 0, 0,    0,    0,    0,    0,    0,    0, 1};
  StunTransactionId otherId = kStunTestId;
  // Flipping the last id byte leaves the message intact but makes it answer some other request.
  otherId[11] ^= 1;
  struct Case {
    const char* name;
    Bytes datagram;
    std::string read;
    // Only the "another transaction" case sets its own id.
    StunTransactionId id = kStunTestId;
  };
  // A success response (0x0101) with one XOR-MAPPED-ADDRESS attribute (0x0020); the bad cases
  // below are copies of it with one change each.
  const Bytes good = StunTestMessage(0x0101, {{0x0020, XorMapped("198.51.100.7")}});
  Bytes wrongCookie = good;
  // Byte 5 lies inside the cookie, which takes bytes 4 to 7.
  wrongCookie[5] ^= 1;
  Bytes longer = good;
  // One extra byte makes the datagram longer than the 20-byte header plus the body length that the
  // header gives.
  longer.push_back(0);
  const Case cases[] = {
      {"xor-mapped", good, "198.51.100.7"},
      {"mapped from an older server", StunTestMessage(0x0101, {{0x0001, mapped}}), "61.2.3.4"},
      {"xor-mapped wins over mapped, in any order",
       StunTestMessage(0x0101, {{0x0001, mapped}, {0x0020, XorMapped("198.51.100.7")}}),
       "198.51.100.7"},
      {"unknown attributes with padding are stepped over",
       StunTestMessage(0x0101, {{0x8022, {'c', 'o', 't'}}, {0x0020, XorMapped("203.0.113.9")}}),
       "203.0.113.9"},
      {"only an IPv6 address", StunTestMessage(0x0101, {{0x0020, mapped6}}),
       "success without address"},
      {"no attributes", StunTestMessage(0x0101, {}), "success without address"},
      {"error response", StunTestMessage(0x0111, {{0x0009, {0, 0, 4, 20, 'U', 'n', 'k', 'n'}}}),
       "error 420"},
      {"another transaction", good, "none", otherId},
      {"wrong cookie", wrongCookie, "none"},
      {"a request, not an answer", StunTestMessage(0x0001, {}), "none"},
      {"length beyond the header's", longer, "none"},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 19), "none"},
      {"attribute runs past the end",
       [] {
         // The header takes bytes 0 to 19 and the attribute's type takes 20 and 21, so byte 23 is
         // the low byte of the attribute's length.
         Bytes m = StunTestMessage(0x0101, {{0x0020, XorMapped("198.51.100.7")}});
         m[23] = 12;  // the attribute claims 12 bytes of the 8 there are
         return m;
       }(),
       "none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Read(c.datagram, c.id), c.read) << c.name;
}

}  // namespace
}  // namespace tarvelle
