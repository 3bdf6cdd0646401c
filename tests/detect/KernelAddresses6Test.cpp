// The kernel's answers as bytes: what a datagram of a dump gives, and what an address message
// says, including the malformed and foreign ones a listing must not believe.
#include "2-detect/KernelAddresses6.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <string>
#include <vector>

namespace tarvelle {
namespace {

// Netlink messages laid out as the kernel lays them out, one after another in one datagram.
class Datagram {
 public:
  // Starts a message; its body and attributes follow.
  Datagram& Message(std::uint16_t type, std::uint32_t sequence, std::uint16_t flags = 0) {
    // The start is kept so Bytes can later write this message's nlmsg_len; the header goes in with
    // a zero length because the body and attributes that set the length come after it.
    starts_.push_back(bytes_.size());
    nlmsghdr header{};
    header.nlmsg_type = type;
    header.nlmsg_seq = sequence;
    header.nlmsg_flags = flags;
    return Append(&header, sizeof header);
  }
  // Every body is IPv6 (AF_INET6) and carries the given interface index; prefix length, flags and
  // scope stay zero.
  Datagram& AddressBody(int interface) {
    ifaddrmsg body{};
    body.ifa_family = AF_INET6;
    body.ifa_index = static_cast<unsigned>(interface);
    return Append(&body, sizeof body);
  }
  Datagram& Attribute(std::uint16_t type, const void* data, std::size_t size) {
    rtattr attribute{};
    attribute.rta_type = type;
    // RTA_LENGTH counts the 4-byte attribute header plus the data, without padding: a 16-byte
    // address gives 20, a 2-byte one gives 6. Append pads the bytes afterwards, so rta_len never
    // includes the padding.
    attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    Append(&attribute, sizeof attribute);
    return Append(data, size);
  }
  Datagram& Address(std::uint16_t type, const char* text) {
    in6_addr address{};
    ::inet_pton(AF_INET6, text, &address);
    return Attribute(type, &address, sizeof address);
  }
  // The bytes with every message's length set; `claim` is added to the last one's.
  std::vector<unsigned char> Bytes(std::uint32_t claim = 0) const {
    // Bytes works on a copy, so the same Datagram can be turned into bytes again with another
    // claim.
    std::vector<unsigned char> out = bytes_;
    for (std::size_t i = 0; i < starts_.size(); ++i) {
      // A message ends where the next one starts, and the last one at the end of the buffer, so
      // padding counts toward each length. One message of the test's address helper is 16 + 8 + 20
      // + 20 + 8 = 72 bytes.
      std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : out.size();
      auto length = static_cast<std::uint32_t>(end - starts_[i]);
      // With a claim of 64 the last message says 136 bytes while only 72 follow its start; that is
      // the overlong case.
      if (i + 1 == starts_.size())
        length += claim;
      // nlmsg_len is the first field of nlmsghdr, so writing at the message's start sets it, in
      // host byte order as netlink uses.
      std::memcpy(out.data() + starts_[i], &length, sizeof length);
    }
    return out;
  }

 private:
  Datagram& Append(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    // Each piece is padded to a 4-byte boundary, as the kernel lays out headers and attributes:
    // the 6 bytes of a 2-byte address attribute become 8.
    bytes_.resize(NLMSG_ALIGN(bytes_.size()));
    return *this;
  }

  // The messages' bytes in order, their length fields still zero until Bytes fills them.
  std::vector<unsigned char> bytes_;
  // The offset of each message in bytes_, in the order Message was called.
  std::vector<std::size_t> starts_;
};

// "part: entries" as ReadDumpPart and ReadAddressMessage together make of a datagram.
std::string Read(const std::vector<unsigned char>& datagram) {
  // The part is named by its enumerator's numeric value, so these names follow the order of
  // DumpPart as the expectations spell them.
  const char* parts[] = {"more", "done", "failed"};
  std::string entries;
  // 7 is the sequence this reader waits for: the foreign case shows that messages numbered 6,
  // including their NLMSG_DONE, neither add entries nor end the answer.
  DumpPart part = ReadDumpPart(datagram, 7, [&](const nlmsghdr& header) {
    // In the expectations interface 2 reads "up" and interface 3 "down", so {2} is the set of
    // interfaces taken as up.
    std::optional<InterfaceAddress6> entry = ReadAddressMessage(header, {2});
    // A refused message adds no text, so a rejection shows only as a missing entry after the
    // part's name.
    if (!entry)
      return;
    entries += " " + entry->address + (entry->interfaceUp ? " up" : " down") +
               " flags=" + std::to_string(entry->flags) + " " +
               std::to_string(entry->preferredSeconds) + "/" + std::to_string(entry->validSeconds);
  });
  return parts[static_cast<int>(part)] + std::string(":") + entries;
}

TEST(KernelAddresses6, DatagramsOfTheAnswerAreBelievedOnlyWhenWhole) {
  // The fields are preferred, valid and two time stamps, which is why a full entry ends in
  // "300/600".
  const ifa_cacheinfo times{300, 600, 0, 0};
  const std::uint32_t flags = IFA_F_MANAGETEMPADDR | IFA_F_NODAD;
  auto address = [&](Datagram& d, std::uint32_t sequence, int interface,
                     const char* text) -> Datagram& {
    return d.Message(RTM_NEWADDR, sequence)
        .AddressBody(interface)
        .Address(IFA_ADDRESS, text)
        .Attribute(IFA_CACHEINFO, &times, sizeof times)
        .Attribute(IFA_FLAGS, &flags, sizeof flags);
  };
  struct Case {
    const char* name;
    std::vector<unsigned char> datagram;
    std::string read;
  };
  Datagram two, end, foreign, error, changed, overlong, peer, shortAddress;
  address(two, 7, 2, "2001:db8::1");
  address(two, 7, 3, "2001:db8::2");
  // A done message with the same sequence ends the answer, so the part reads "done".
  address(end, 7, 2, "2001:db8::1").Message(NLMSG_DONE, 7);
  address(foreign, 6, 2, "2001:db8::6").Message(NLMSG_DONE, 6);
  error.Message(NLMSG_ERROR, 7);
  // NLM_F_DUMP_INTR on the done message makes the part "failed", yet the entry read before it is
  // still handed over.
  address(changed, 7, 2, "2001:db8::1").Message(NLMSG_DONE, 7, NLM_F_DUMP_INTR);
  address(overlong, 7, 2, "2001:db8::1");
  // IFA_ADDRESS here is the far end and IFA_LOCAL the local one, and only the local one is
  // expected. With no cache info or flags attribute, the entry shows flags=0 and 4294967295 for
  // both times.
  peer.Message(RTM_NEWADDR, 7)
      .AddressBody(2)
      .Address(IFA_ADDRESS, "2001:db8::99")
      .Address(IFA_LOCAL, "2001:db8::5");
  // Two bytes, padded to eight, where an IPv6 address needs sixteen; the message yields no entry.
  shortAddress.Message(RTM_NEWADDR, 7).AddressBody(2).Attribute(IFA_ADDRESS, "\x20\x01", 2);
  const std::string entry = " 2001:db8::1 up flags=" + std::to_string(flags) + " 300/600";
  const Case cases[] = {
      {"two messages, the answer goes on", two.Bytes(),
       "more:" + entry + " 2001:db8::2 down flags=" + std::to_string(flags) + " 300/600"},
      {"the end of the answer", end.Bytes(), "done:" + entry},
      {"another request's messages are passed over", foreign.Bytes(), "more:"},
      {"an error", error.Bytes(), "failed:"},
      {"a list that changed while it was read", changed.Bytes(), "failed:" + entry},
      {"a message claiming more than the datagram holds", overlong.Bytes(64), "failed:"},
      {"a point-to-point address gives its local end", peer.Bytes(),
       "more: 2001:db8::5 up flags=0 4294967295/4294967295"},
      {"an address of the wrong size is no address", shortAddress.Bytes(), "more:"},
  };
  // The case name is printed with a failure so a mismatch points to its row.
  for (const Case& c : cases)
    EXPECT_EQ(Read(c.datagram), c.read) << c.name;
}

}  // namespace
}  // namespace tarvelle
