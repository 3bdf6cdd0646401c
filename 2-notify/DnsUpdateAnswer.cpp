#include "2-notify/DnsUpdateAnswer.h"

#include "2-notify/DnsMessage.h"

namespace tarvelle {
namespace {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> message) : message_(message) {}

  std::size_t Offset() const { return at_; }
  bool Has(std::size_t bytes) const { return bytes <= message_.size() - at_; }

  bool U16(std::uint16_t& value) {
    if (!Has(2))
      return false;
    value = static_cast<std::uint16_t>(message_[at_] << 8 | message_[at_ + 1]);
    at_ += 2;
    return true;
  }
  bool U32(std::uint32_t& value) {
    std::uint16_t high = 0, low = 0;
    if (!U16(high) || !U16(low))
      return false;
    value = static_cast<std::uint32_t>(high) << 16 | low;
    return true;
  }
  bool U48(std::uint64_t& value) {
    std::uint16_t high = 0;
    std::uint32_t low = 0;
    if (!U16(high) || !U32(low))
      return false;
    value = static_cast<std::uint64_t>(high) << 32 | low;
    return true;
  }
  bool Bytes(std::size_t count, std::vector<std::uint8_t>& out) {
    if (!Has(count))
      return false;
    out.assign(message_.begin() + static_cast<std::ptrdiff_t>(at_),
               message_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
    at_ += count;
    return true;
  }
  bool Skip(std::size_t count) {
    if (!Has(count))
      return false;
    at_ += count;
    return true;
  }

  // A name at the reading place, following compression pointers, in canonical form; the reading
  // place moves past the name as it stands there.
  bool Name(std::string& name) {
    name.clear();
    std::size_t at = at_;
    std::size_t end = 0;     // where reading goes on after the name; 0 until a pointer is met
    std::size_t limit = at;  // a pointer must lead before this
    std::size_t length = 0;  // of the wire form, at most 255
    for (;;) {
      if (at >= message_.size())
        return false;
      const std::uint8_t byte = message_[at];
      if ((byte & 0xC0) == 0xC0) {
        if (at + 1 >= message_.size())
          return false;
        const std::size_t target = static_cast<std::size_t>(byte & 0x3F) << 8 | message_[at + 1];
        if (end == 0)
          end = at + 2;
        if (target >= limit)
          return false;  // forwards or onto itself: could loop
        limit = target;
        at = target;
        continue;
      }
      if ((byte & 0xC0) != 0)
        return false;  // label types of old drafts
      if (byte == 0) {
        at_ = end != 0 ? end : at + 1;
        return length + 1 <= 255;
      }
      if (at + 1 + byte > message_.size())
        return false;
      length += 1 + byte;
      if (length > 255)
        return false;
      if (!name.empty())
        name += '.';
      for (std::size_t i = 0; i < byte; ++i) {
        char c = static_cast<char>(message_[at + 1 + i]);
        name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      }
      at += 1 + byte;
    }
  }

 private:
  std::span<const std::uint8_t> message_;
  std::size_t at_ = 0;
};

bool ReadTsig(Reader& reader, std::size_t start, std::string owner, std::uint16_t dnsClass,
              std::size_t dataLength, TsigRecord& tsig) {
  const std::size_t dataEnd = reader.Offset() + dataLength;
  std::uint16_t macSize = 0, otherSize = 0;
  tsig.start = start;
  tsig.keyName = std::move(owner);
  if (dnsClass != kDnsClassAny || !reader.Name(tsig.algorithm) || !reader.U48(tsig.timeSigned) ||
      !reader.U16(tsig.fudge) || !reader.U16(macSize) || !reader.Bytes(macSize, tsig.mac) ||
      !reader.U16(tsig.originalId) || !reader.U16(tsig.error) || !reader.U16(otherSize) ||
      !reader.Bytes(otherSize, tsig.other)) {
    return false;
  }
  return reader.Offset() == dataEnd;
}

}  // namespace

DnsUpdateAnswer ReadDnsUpdateAnswer(std::span<const std::uint8_t> message) {
  DnsUpdateAnswer answer;
  Reader reader(message);
  std::uint16_t flags = 0;
  std::uint16_t counts[4] = {};
  if (!reader.U16(answer.id) || !reader.U16(flags))
    return answer;
  for (std::uint16_t& count : counts) {
    if (!reader.U16(count))
      return answer;
  }
  answer.header = true;
  answer.response = (flags & kDnsFlagResponse) != 0;
  answer.opcode = (flags >> kDnsOpcodeShift) & 0xF;
  answer.truncated = (flags & kDnsFlagTruncated) != 0;
  answer.rcode = flags & 0xF;
  if (answer.truncated)
    return answer;  // what follows may be cut anywhere; the answer is asked for again over TCP

  std::string name;
  for (std::uint16_t i = 0; i < counts[0]; ++i) {
    if (!reader.Name(name) || !reader.Skip(4))
      return answer;
  }
  const std::size_t records = std::size_t{counts[1]} + counts[2] + counts[3];
  for (std::size_t i = 0; i < records; ++i) {
    const std::size_t start = reader.Offset();
    std::uint16_t type = 0, dnsClass = 0, dataLength = 0;
    std::uint32_t ttl = 0;
    if (!reader.Name(name) || !reader.U16(type) || !reader.U16(dnsClass) || !reader.U32(ttl) ||
        !reader.U16(dataLength) || !reader.Has(dataLength)) {
      return answer;
    }
    const bool last = i + 1 == records;
    if (type == kDnsTypeTsig) {
      // Only the last record may be a TSIG record; one anywhere else makes the message unusable.
      TsigRecord tsig;
      if (!last || i < std::size_t{counts[1]} + counts[2] ||
          !ReadTsig(reader, start, std::move(name), dnsClass, dataLength, tsig)) {
        return answer;
      }
      answer.tsig = std::move(tsig);
      continue;
    }
    if (type == kDnsTypeSoa && i < std::size_t{counts[1]} + counts[2])
      answer.soaOwners.push_back(name);
    reader.Skip(dataLength);
  }
  // Bytes beyond the records are left alone: the message is the records the header counts.
  answer.complete = true;
  return answer;
}

}  // namespace tarvelle
