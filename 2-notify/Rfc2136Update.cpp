#include "2-notify/Rfc2136Update.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>

#include "1-core/CryptoLibrary.h"
#include "1-core/HostResolver.h"
#include "2-notify/Base64.h"
#include "2-notify/DnsMessage.h"
#include "2-notify/DnsName.h"
#include "2-notify/DnsTransport.h"
#include "2-notify/DnsUpdateAnswer.h"

namespace tarvelle {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::uint16_t NewId() {
  std::uint16_t id = 0;
  // Never waits for the kernel's pool (early after boot, when the first check runs).
  if (::getrandom(&id, sizeof id, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof id))
    id = static_cast<std::uint16_t>(SteadyClock::now().time_since_epoch().count());
  return id;
}

std::uint64_t SecondsNow() {
  return static_cast<std::uint64_t>(std::time(nullptr));
}

// The reason a user reads for a stopping code; empty for a code that does not stop.
std::string StopReason(int rcode) {
  switch (rcode) {
    case kDnsBadKey:
      return "伺服器不認得這把 TSIG 金鑰：金鑰名稱或演算法錯誤";
    case kDnsBadSig:
      return "簽章不符：TSIG 密鑰錯誤";
    case kDnsNotAuth:
      return "伺服器不是這個區域的權威伺服器，或不接受這把金鑰";
    case kDnsRefused:
      return "伺服器拒絕更新";
    case kDnsNotZone:
      return "主機不在這個區域";
    case kDnsNxDomain:
    case kDnsYxDomain:
      return "伺服器回報更新的前提不成立";
    case kDnsFormErr:
      return "伺服器無法解讀這個更新";
    case kDnsNotImp:
      return "伺服器不接受動態更新";
    default:
      return {};
  }
}

struct ZoneHosts {
  std::string zone;
  std::vector<std::string> hosts;
};

struct Server {
  EventPump& pump;
  SocketAddress address;
  std::chrono::milliseconds connectLimit;
  SteadyClock::time_point deadline;
};

// The zone `host` belongs to, asked of the server; or why it is not known.
std::optional<std::string> FindZone(Server& server, const std::string& host, DdnsAnswer& failure) {
  const std::vector<std::uint8_t> query = BuildDnsQuery(NewId(), host, kDnsTypeSoa);
  DnsExchangeResult result =
      ExchangeDnsMessage(server.pump, server.address, query, server.connectLimit, server.deadline);
  if (!result.answered) {
    failure = DdnsUnreachable(result.error);
    return std::nullopt;
  }
  const DnsUpdateAnswer read = ReadDnsUpdateAnswer(result.answer);
  if (!read.complete || read.opcode != kDnsOpcodeQuery) {
    failure = DdnsRetry("unreadable answer");
    return std::nullopt;
  }
  if (read.rcode == kDnsRefused || read.rcode == kDnsNotAuth || read.rcode == kDnsNotImp ||
      read.rcode == kDnsFormErr) {
    // The same question would be answered the same way: only --zone helps.
    failure = DdnsStop(DnsRcodeName(read.rcode),
                       "伺服器拒絕查詢 " + host + " 所在的區域；請用 --zone 指定區域");
    return std::nullopt;
  }
  if (read.rcode != kDnsNoError && read.rcode != kDnsNxDomain) {
    failure = DdnsRetry(DnsRcodeName(read.rcode));
    return std::nullopt;
  }
  for (const std::string& owner : read.soaOwners) {
    if (IsDnsNameUnder(host, owner))
      return owner;
  }
  failure = DdnsStop("no SOA", "伺服器不管理 " + host + " 所在的區域；請用 --zone 指定區域");
  return std::nullopt;
}

// The hosts grouped by zone, in the hosts' order.
std::optional<std::vector<ZoneHosts>> Zones(Server& server, const DdnsTarget& target,
                                            DdnsAnswer& failure) {
  std::vector<ZoneHosts> zones;
  for (const std::string& host : target.hosts) {
    std::string zone;
    if (!target.zone.empty()) {
      zone = CanonicalDnsName(target.zone);
    } else if (std::optional<std::string> found = FindZone(server, host, failure)) {
      zone = *found;
    } else {
      if (target.hosts.size() > 1)
        failure.host = host;
      return std::nullopt;
    }
    auto it = std::find_if(zones.begin(), zones.end(),
                           [&zone](const ZoneHosts& zoned) { return zoned.zone == zone; });
    if (it == zones.end())
      zones.push_back({.zone = zone, .hosts = {host}});
    else
      it->hosts.push_back(host);
  }
  return zones;
}

void AppendAddressRecords(std::vector<std::uint8_t>& out, const std::string& host,
                          std::uint16_t type, std::span<const std::uint8_t> address,
                          std::uint32_t ttl, std::uint16_t& count) {
  AppendDnsRecord(out, host, type, kDnsClassAny, 0, {});  // delete the record set
  AppendDnsRecord(out, host, type, kDnsClassIn, ttl, address);
  count += 2;
}

}  // namespace

std::vector<std::uint8_t> BuildRfc2136Update(std::uint16_t id, std::string_view zone,
                                             const std::vector<std::string>& hosts,
                                             const DdnsAddresses& addresses, std::uint32_t ttl) {
  std::vector<std::uint8_t> records;
  std::uint16_t count = 0;
  in_addr v4{};
  in6_addr v6{};
  const bool send4 = !addresses.v4.empty() && ::inet_pton(AF_INET, addresses.v4.c_str(), &v4) == 1;
  const bool send6 = !addresses.v6.empty() && ::inet_pton(AF_INET6, addresses.v6.c_str(), &v6) == 1;
  for (const std::string& host : hosts) {
    if (send4) {
      AppendAddressRecords(records, host, kDnsTypeA,
                           std::span(reinterpret_cast<const std::uint8_t*>(&v4), sizeof v4), ttl,
                           count);
    }
    if (send6) {
      AppendAddressRecords(records, host, kDnsTypeAaaa,
                           std::span(reinterpret_cast<const std::uint8_t*>(&v6), sizeof v6), ttl,
                           count);
    }
  }
  std::vector<std::uint8_t> message;
  AppendDnsHeader(
      message,
      {.id = id, .flags = kDnsOpcodeUpdate << kDnsOpcodeShift, .counts = {1, 0, count, 0}});
  AppendDnsName(message, zone);
  AppendU16(message, kDnsTypeSoa);
  AppendU16(message, kDnsClassIn);
  message.insert(message.end(), records.begin(), records.end());
  return message;
}

DdnsAnswer JudgeRfc2136Answer(std::span<const std::uint8_t> answer, const TsigKey& key,
                              std::span<const std::uint8_t> requestMac, std::uint64_t now) {
  const DnsUpdateAnswer read = ReadDnsUpdateAnswer(answer);
  if (!read.complete || !read.response || read.opcode != kDnsOpcodeUpdate)
    return DdnsRetry("unreadable answer");
  const TsigCheck check = CheckTsigAnswer(answer, read, key, requestMac, now);
  if (check == TsigCheck::Mismatch)
    return DdnsRetry(DnsRcodeName(read.rcode) + ", signature does not verify");
  if (read.tsig && read.tsig->error == kDnsBadTime) {
    // This machine's clock is off, often early after boot, before it is set from the network: a
    // later try with the clock set succeeds, so the target waits rather than stops.
    return DdnsRetry("BADTIME (時間相差太多：請校正本機時鐘)");
  }
  if (read.tsig && read.tsig->error != 0) {
    const int error = read.tsig->error;
    std::string reason = StopReason(error);
    return DdnsStop(DnsRcodeName(error), reason.empty() ? "TSIG 驗證失敗" : reason);
  }
  if (read.rcode == kDnsNoError) {
    if (check != TsigCheck::Verified)
      return DdnsRetry("NOERROR, unsigned");
    return {.verdict = DdnsVerdict::Accepted, .answer = "NOERROR"};
  }
  if (std::string reason = StopReason(read.rcode); !reason.empty())
    return DdnsStop(DnsRcodeName(read.rcode), reason);
  return DdnsRetry(DnsRcodeName(read.rcode));
}

namespace {

// The whole try through one of the server's addresses.
DdnsAnswer UpdateThrough(Server& server, const DdnsExchangeContext& context, const TsigKey& key) {
  const DdnsTarget& target = context.target;
  DdnsAnswer failure;
  std::optional<std::vector<ZoneHosts>> zones = Zones(server, target, failure);
  if (!zones)
    return failure;
  const auto ttl = static_cast<std::uint32_t>(DdnsTtl(*FindDdnsService(target.service), target));
  DdnsAnswer decided;
  for (const ZoneHosts& zoned : *zones) {
    std::vector<std::uint8_t> message =
        BuildRfc2136Update(NewId(), zoned.zone, zoned.hosts, context.addresses, ttl);
    const std::vector<std::uint8_t> mac = SignTsig(message, key, SecondsNow());
    if (mac.empty()) {
      // Not there until the system is repaired: no point in trying every 5 minutes.
      return DdnsRetry("cannot load " + std::string(kCryptoLibraryFile), kDdnsServerTroubleMinutes);
    }
    DnsExchangeResult result = ExchangeDnsMessage(server.pump, server.address, message,
                                                  server.connectLimit, server.deadline);
    decided = result.answered ? JudgeRfc2136Answer(result.answer, key, mac, SecondsNow())
                              : DdnsUnreachable(result.error);
    if (decided.verdict != DdnsVerdict::Accepted) {
      if (zones->size() > 1)
        decided.host = zoned.hosts.front();
      return decided;
    }
  }
  return decided;
}

// The addresses to try, in the resolver's order: its first, then the first of the other family,
// so a server whose IPv6 (or IPv4) address does not answer is still reached through the other.
std::vector<SocketAddress> Candidates(const std::vector<SocketAddress>& addresses) {
  std::vector<SocketAddress> out;
  for (const SocketAddress& address : addresses) {
    if (std::none_of(out.begin(), out.end(),
                     [&](const SocketAddress& kept) { return kept.family == address.family; }))
      out.push_back(address);
  }
  return out;
}

}  // namespace

DdnsAnswer SendRfc2136Update(const DdnsExchangeContext& context) {
  const DdnsTarget& target = context.target;
  const std::optional<std::string> secret = Base64::Decode(target.secret);
  if (!secret)
    return DdnsStop("bad key", "TSIG 密鑰不是 base64");
  const TsigKey key{.name = target.user, .algorithm = DdnsAlgorithm(target), .secret = *secret};
  const SteadyClock::time_point deadline = SteadyClock::now() + context.limits.total;
  // Stored only after the row's rules let it through: a place is there.
  const DnsServerPlace place = ReadDnsServer(target.server).value_or(DnsServerPlace{});
  const std::vector<SocketAddress> candidates =
      Candidates(ResolveHost(context.pump, place.host, place.port, AF_UNSPEC,
                             std::min(deadline, SteadyClock::now() + context.limits.connect)));
  if (candidates.empty())
    return DdnsUnreachable("cannot find the server " + place.host);
  DdnsAnswer decided;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Each address gets its share of the time left, so the last is still tried.
    const auto left = deadline - SteadyClock::now();
    Server server{.pump = context.pump,
                  .address = candidates[i],
                  .connectLimit = context.limits.connect,
                  .deadline = SteadyClock::now() + left / static_cast<int>(candidates.size() - i)};
    decided = UpdateThrough(server, context, key);
    if (!decided.unreachable)
      break;
  }
  return decided;
}

std::string CheckRfc2136Target(const DdnsTarget& target) {
  if (!IsValidDnsName(target.user))
    return "the TSIG key's name (--user) must be a DNS name, such as tarvelle-key";
  const std::optional<std::string> secret = Base64::Decode(target.secret);
  if (!secret || secret->size() < kTsigMinSecretBytes)
    return "the TSIG secret (read from standard input) must be base64 of at least " +
           std::to_string(kTsigMinSecretBytes) + " bytes, as tsig-keygen writes it";
  for (const std::string& host : target.hosts) {
    if (!IsValidDnsName(host))
      return "the host " + host + " is not a DNS name";
  }
  return {};
}

}  // namespace tarvelle
