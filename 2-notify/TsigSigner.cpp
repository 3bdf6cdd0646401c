#include "2-notify/TsigSigner.h"

#include "1-core/CryptoLibrary.h"
#include "2-notify/DnsMessage.h"

namespace tarvelle {
namespace {

constexpr std::size_t kArcountOffset = 10;

HmacDigest DigestOf(const std::string& algorithm) {
  return algorithm == "hmac-sha512" ? HmacDigest::Sha512 : HmacDigest::Sha256;
}

std::string AlgorithmName(const std::string& algorithm) {
  return CanonicalDnsName(algorithm) + ".";
}

// The TSIG variables (§4.3.3) after the message they sign.
void AppendVariables(std::vector<std::uint8_t>& out, const TsigKey& key, std::uint64_t timeSigned,
                     std::uint16_t fudge, std::uint16_t error,
                     std::span<const std::uint8_t> other) {
  AppendDnsName(out, key.name);
  AppendU16(out, kDnsClassAny);
  AppendU32(out, 0);
  AppendDnsName(out, AlgorithmName(key.algorithm));
  AppendU48(out, timeSigned);
  AppendU16(out, fudge);
  AppendU16(out, error);
  AppendU16(out, static_cast<std::uint16_t>(other.size()));
  out.insert(out.end(), other.begin(), other.end());
}

std::vector<std::uint8_t> Mac(const TsigKey& key, std::span<const std::uint8_t> data) {
  const auto* secret = reinterpret_cast<const std::uint8_t*>(key.secret.data());
  return ComputeHmac(DigestOf(key.algorithm), std::span(secret, key.secret.size()), data);
}

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<std::uint8_t> SignTsig(std::vector<std::uint8_t>& message, const TsigKey& key,
                                   std::uint64_t timeSigned) {
  if (message.size() < kDnsHeaderSize)
    return {};
  std::vector<std::uint8_t> signedData = message;
  AppendVariables(signedData, key, timeSigned, kTsigFudge, 0, {});
  std::vector<std::uint8_t> mac = Mac(key, signedData);
  if (mac.empty())
    return {};
  std::vector<std::uint8_t> data;
  AppendDnsName(data, AlgorithmName(key.algorithm));
  AppendU48(data, timeSigned);
  AppendU16(data, kTsigFudge);
  AppendU16(data, static_cast<std::uint16_t>(mac.size()));
  data.insert(data.end(), mac.begin(), mac.end());
  AppendU16(data, ReadU16(message, 0));  // the original id: the message's own
  AppendU16(data, 0);                    // error
  AppendU16(data, 0);                    // no other data
  AppendDnsRecord(message, key.name, kDnsTypeTsig, kDnsClassAny, 0, data);
  PutU16(message, kArcountOffset, static_cast<std::uint16_t>(ReadU16(message, kArcountOffset) + 1));
  return mac;
}

TsigCheck CheckTsigAnswer(std::span<const std::uint8_t> answer, const DnsUpdateAnswer& read,
                          const TsigKey& key, std::span<const std::uint8_t> requestMac,
                          std::uint64_t now) {
  if (!read.tsig || read.tsig->mac.empty())
    return TsigCheck::Unsigned;
  const TsigRecord& tsig = *read.tsig;
  if (tsig.keyName != CanonicalDnsName(key.name) ||
      tsig.algorithm != CanonicalDnsName(key.algorithm) || tsig.start > answer.size() ||
      tsig.start < kDnsHeaderSize) {
    return TsigCheck::Mismatch;
  }
  std::vector<std::uint8_t> signedData;
  AppendU16(signedData, static_cast<std::uint16_t>(requestMac.size()));
  signedData.insert(signedData.end(), requestMac.begin(), requestMac.end());
  const std::size_t messageStart = signedData.size();
  signedData.insert(signedData.end(), answer.begin(),
                    answer.begin() + static_cast<std::ptrdiff_t>(tsig.start));
  PutU16(signedData, messageStart, tsig.originalId);
  const std::uint16_t additional = ReadU16(signedData, messageStart + kArcountOffset);
  if (additional == 0)
    return TsigCheck::Mismatch;
  PutU16(signedData, messageStart + kArcountOffset, static_cast<std::uint16_t>(additional - 1));
  AppendVariables(signedData, key, tsig.timeSigned, tsig.fudge, tsig.error, tsig.other);
  if (!SameMac(Mac(key, signedData), tsig.mac))
    return TsigCheck::Mismatch;
  // A signature made long ago could be an old answer sent again.
  const std::uint64_t apart = now > tsig.timeSigned ? now - tsig.timeSigned : tsig.timeSigned - now;
  if (apart > tsig.fudge && tsig.error != kDnsBadTime)
    return TsigCheck::Mismatch;
  return TsigCheck::Verified;
}

}  // namespace tarvelle
