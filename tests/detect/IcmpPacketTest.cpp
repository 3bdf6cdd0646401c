// Recognising the answer to one probe among everything an ICMP socket delivers.
#include "2-detect/IcmpPacket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tarvelle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The result is in network byte order, the same form the probe and answer addresses use.
std::uint32_t Address(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return address.s_addr;
}

Bytes Ipv4(const char* source, const char* destination, const Bytes& payload,
           std::size_t optionBytes = 0) {
  Bytes packet(20 + optionBytes, 0);
  // The high nibble holds version 4 and the low nibble holds the header length in 32-bit words.
  // With 8 option bytes, 28 / 4 = 7, giving 0x47.
  packet[0] = static_cast<std::uint8_t>(0x40 | ((20 + optionBytes) / 4));
  packet[8] = 64;
  // Bytes 12 to 15 hold the source and 16 to 19 the destination. Total length and checksum stay
  // zero.
  packet[9] = 1;  // ICMP
  std::uint32_t from = Address(source), to = Address(destination);
  std::memcpy(&packet[12], &from, 4);
  std::memcpy(&packet[16], &to, 4);
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

Bytes Icmp(std::uint8_t type, std::uint8_t code, const Bytes& body) {
  // An 8-byte ICMP header with checksum and the rest zeroed. For an error message, the body is the
  // quoted IP packet.
  Bytes message{type, code, 0, 0, 0, 0, 0, 0};
  message.insert(message.end(), body.begin(), body.end());
  return message;
}

Bytes EchoReply(std::uint16_t id, std::uint16_t seq, std::size_t dataSize) {
  // Only the type byte changes, so the identifier, sequence and data size come from the request.
  Bytes reply = BuildEchoRequest(id, seq, Bytes(dataSize, ' '));
  reply[0] = kIcmpEchoReply;
  return reply;
}

// A router's error about the request (id, seq) to `destination`, quoting `quotedData` data bytes.
Bytes RouterError(const char* router, std::uint8_t type, std::uint8_t code, const char* destination,
                  std::uint16_t id, std::uint16_t seq, std::size_t quotedData = 520) {
  Bytes request = BuildEchoRequest(id, seq, Bytes(quotedData, ' '));
  return Ipv4(router, "192.168.1.100",
              Icmp(type, code, Ipv4("192.168.1.100", destination, request)));
}

// A time-exceeded error that quotes only half of the request's ICMP header.
Bytes ShortQuote() {
  // Only type 8, code 0 and a checksum are quoted, so the identifier and sequence are absent.
  Bytes inner = Ipv4("192.168.1.100", "203.0.113.9", Bytes{8, 0, 0, 0});
  return Ipv4("192.168.1.1", "192.168.1.100", Icmp(11, 0, inner));
}

TEST(IcmpPacketTest, EchoRequestCarriesItsChecksum) {
  // The identifier and sequence are written big-endian: 0x1234 puts 0x12 at byte 4, and 0xABCD
  // puts 0xCD at byte 7.
  Bytes request = BuildEchoRequest(0x1234, 0xABCD, Bytes(4096, ' '));
  ASSERT_EQ(request.size(), 8u + 4096u);
  EXPECT_EQ(request[0], kIcmpEchoRequest);
  EXPECT_EQ(request[4], 0x12);
  EXPECT_EQ(request[7], 0xCD);
  EXPECT_EQ(InternetChecksum(request), 0);  // a sound checksum sums to zero
  // Three data bytes give an odd length, which exercises the padding of the final byte in the
  // checksum.
  Bytes odd = BuildEchoRequest(1, 2, Bytes{0x41, 0x42, 0x43});
  EXPECT_EQ(InternetChecksum(odd), 0);
}

TEST(IcmpPacketTest, RawPacketsAreMatchedToTheirProbe) {
  // The status is type << 8 | code: 11,0 gives 0x0B00, 3,1 gives 0x0301, and a reply gives 0. The
  // data size counts the bytes after the 8-byte ICMP header, including the 520 quoted in an error.
  const EchoProbe probe{Address("203.0.113.9"), 0x4242, 7};
  struct Case {
    const char* name;
    Bytes packet;
    bool matches;
    const char* source;
    std::uint32_t status;
    std::size_t dataSize;
  };
  // 0x4F claims a 60-byte header in 24 bytes, and 0x60 marks version 6. The loopback request has
  // type echo request, not reply.
  const Case cases[] = {
      {"echo reply", Ipv4("203.0.113.9", "192.168.1.100", EchoReply(0x4242, 7, 4096)), true,
       "203.0.113.9", 0, 4096},
      {"time exceeded", RouterError("192.168.1.1", 11, 0, "203.0.113.9", 0x4242, 7), true,
       "192.168.1.1", 0x0B00, 520},
      {"host unreachable", RouterError("198.51.100.2", 3, 1, "203.0.113.9", 0x4242, 7), true,
       "198.51.100.2", 0x0301, 520},
      {"header with options", Ipv4("203.0.113.9", "192.168.1.100", EchoReply(0x4242, 7, 10), 8),
       true, "203.0.113.9", 0, 10},
      {"reply to an earlier probe",
       Ipv4("203.0.113.9", "192.168.1.100", EchoReply(0x4242, 6, 4096)), false, "", 0, 0},
      {"error about an earlier probe", RouterError("192.168.1.1", 11, 0, "203.0.113.9", 0x4242, 6),
       false, "", 0, 0},
      {"another program's reply", Ipv4("203.0.113.9", "192.168.1.100", EchoReply(0x4343, 7, 64)),
       false, "", 0, 0},
      {"error about another program's probe",
       RouterError("192.168.1.1", 11, 0, "203.0.113.9", 0x4343, 7), false, "", 0, 0},
      {"error about a probe elsewhere",
       RouterError("192.168.1.1", 11, 0, "198.51.100.9", 0x4242, 7), false, "", 0, 0},
      {"our own request seen on loopback",
       Ipv4("127.0.0.1", "203.0.113.9", BuildEchoRequest(0x4242, 7, Bytes(8, ' '))), false, "", 0,
       0},
      {"error quoting too little", ShortQuote(), false, "", 0, 0},
      {"truncated header", Bytes{0x45, 0, 0}, false, "", 0, 0},
      {"not IPv4", Bytes(40, 0x60), false, "", 0, 0},
      {"header length beyond the packet",
       Bytes{0x4F, 0, 0, 0, 0, 0, 0, 0, 64, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}, false, "",
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<IcmpAnswer> answer = MatchRawPacket(c.packet, probe);
    // Whether an answer exists is checked before its fields, because the fields are read only for
    // matching cases.
    ASSERT_EQ(answer.has_value(), c.matches);
    if (!answer)
      continue;
    EXPECT_EQ(answer->source, Address(c.source));
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->dataSize, c.dataSize);
  }
}

TEST(IcmpPacketTest, DatagramRepliesAndQueuedErrorsAreMatchedBySequence) {
  // The kernel has already matched the identifier; it writes its own into the request.
  const EchoProbe probe{Address("203.0.113.9"), 0, 7};
  // The bytes start at the ICMP header and the sender is passed separately. The identifier 0x9999
  // is ignored; only the sequence is compared.
  auto reply = MatchDatagramReply(EchoReply(0x9999, 7, 4096), Address("203.0.113.9"), probe);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 0u);
  EXPECT_EQ(reply->dataSize, 4096u);
  EXPECT_FALSE(MatchDatagramReply(EchoReply(0x9999, 6, 4096), Address("203.0.113.9"), probe));
  EXPECT_FALSE(MatchDatagramReply(Bytes{0, 0, 0}, Address("203.0.113.9"), probe));

  // A queued error supplies the quoted request together with the type, code and offender
  // separately.
  Bytes quoted = BuildEchoRequest(0x9999, 7, Bytes(520, ' '));
  auto error = MatchQueuedError(quoted, 11, 0, Address("192.168.1.1"), probe);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->source, Address("192.168.1.1"));
  EXPECT_EQ(error->status, 0x0B00u);
  EXPECT_EQ(error->dataSize, 520u);
  EXPECT_FALSE(MatchQueuedError(BuildEchoRequest(0x9999, 6, Bytes(520, ' ')), 11, 0,
                                Address("192.168.1.1"), probe));
  // Type 0 is an echo reply, not an error, so it is refused.
  EXPECT_FALSE(MatchQueuedError(quoted, 0, 0, Address("192.168.1.1"), probe));
  // Three bytes cannot hold the quoted sequence.
  EXPECT_FALSE(MatchQueuedError(Bytes{8, 0, 0}, 11, 0, Address("192.168.1.1"), probe));
}

}  // namespace
}  // namespace tarvelle
