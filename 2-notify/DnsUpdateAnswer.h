#pragma once
// Reads a DNS server's answer to an update or to the zone lookup's query, bounded by the bytes it
// is given: nothing is read past their end, a compressed name may point only backwards (each
// pointer strictly before the one that led to it, so a loop ends), and a message that holds fewer
// whole records than its header counts is not complete. What is read: the header, the owners of SOA
// records in the answer and authority sections (the zone a name belongs to), and the TSIG record
// when it is the last record of the message, as RFC 8945 places it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvelle {

struct TsigRecord {
  std::size_t start = 0;  // the offset of the record's first byte in the message
  std::string keyName;    // canonical (DnsMessage.h)
  std::string algorithm;  // canonical, "hmac-sha256"
  std::uint64_t timeSigned = 0;
  std::uint16_t fudge = 0;
  std::vector<std::uint8_t> mac;  // empty: the server did not sign (BADKEY, BADSIG)
  std::uint16_t originalId = 0;
  std::uint16_t error = 0;
  std::vector<std::uint8_t> other;
};

struct DnsUpdateAnswer {
  bool header = false;    // at least a whole header
  bool complete = false;  // every record the header counts, read whole (not when truncated)
  std::uint16_t id = 0;
  bool response = false;
  int opcode = 0;
  bool truncated = false;
  int rcode = 0;
  std::vector<std::string> soaOwners;  // canonical; of the answer section first, then authority
  std::optional<TsigRecord> tsig;
};

DnsUpdateAnswer ReadDnsUpdateAnswer(std::span<const std::uint8_t> message);

}  // namespace tarvelle
