// The pieces of an rfc2136 update below the exchange: base64 secrets, the HMAC, the update's wire
// form and its TSIG record byte for byte, the answer reader's bounds, and the verdict on each kind
// of answer a server gives (answers made here and signed as a server signs them).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "1-core/CryptoLibrary.h"
#include "2-notify/Base64.h"
#include "2-notify/DdnsServices.h"
#include "2-notify/DnsMessage.h"
#include "2-notify/DnsUpdateAnswer.h"
#include "2-notify/Rfc2136Update.h"
#include "2-notify/TsigSigner.h"
#include "tests/notify/Rfc2136TestAnswer.h"

namespace tarvelle {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

Bytes FromText(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

TEST(Rfc2136Encoder, Base64DecodesWhatEncodeWritesAndRefusesAnythingElse) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Zm9v", "foo"},
      {"Zm8=", "fo"},
      {"Zg==", "f"},
      {" Zm9v\r\nYmFy\n", "foobar"},  // as a file holds it
      {"Zm9", std::nullopt},          // not whole groups
      {"Zm=v", std::nullopt},         // "=" inside a group
      {"Z===", std::nullopt},
      {"Zh==", std::nullopt},      // bits left over
      {"Zm8=Zm8=", std::nullopt},  // a group after the padded one
      {"Zm9v!", std::nullopt},
      {"Zm9v-_", std::nullopt},  // the URL alphabet is another
  };
  for (const Case& c : cases)
    EXPECT_EQ(Base64::Decode(c.text), c.bytes) << c.text;
  std::string every;
  for (int byte = 0; byte < 256; ++byte)
    every += static_cast<char>(byte);
  for (std::size_t length = 0; length <= 5; ++length) {
    const std::string bytes = every.substr(250 - length);
    EXPECT_EQ(Base64::Decode(Base64::Encode(bytes)), bytes);
  }
}

TEST(Rfc2136Encoder, HmacMatchesKnownValuesAndNeedsLibcrypto) {
  // RFC 4231, test case 2.
  const Bytes key = FromText("Jefe");
  const Bytes data = FromText("what do ya want for nothing?");
  EXPECT_EQ(Hex(ComputeHmac(HmacDigest::Sha256, key, data)),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(Hex(ComputeHmac(HmacDigest::Sha512, key, data)),
            "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
            "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737");
  EXPECT_TRUE(ComputeHmac(HmacDigest::Sha256, key, data, "libcrypto-nowhere.so").empty());
  EXPECT_TRUE(SameMac(key, FromText("Jefe")));
  EXPECT_FALSE(SameMac(key, FromText("Jeff")));
  EXPECT_FALSE(SameMac(key, FromText("Jef")));
}

const TsigKey kKey{.name = "tarvelle-key",
                   .algorithm = "hmac-sha256",
                   .secret = *Base64::Decode("U8mTQcA1/2QeiauYEhm+A7hAy02d7K3bg9zLmKUISwc=")};
constexpr std::uint64_t kTime = 1765600000;

TEST(Rfc2136Encoder, AnUpdateAndItsSignatureAreWrittenByteForByte) {
  Bytes message = BuildRfc2136Update(0x1234, "Example.Test.", {"HOME.example.test"},
                                     {.v4 = "61.2.3.4", .v6 = {}, .ipv6Watched = false}, 300);
  const std::string header =
      "1234"
      "2800"
      "0001"
      "0000"
      "0002"
      "0000";  // UPDATE; 1 zone, 2 updates
  const std::string zone =
      "076578616d706c65"
      "0474657374"
      "00"
      "0006"
      "0001";  // example.test SOA IN
  const std::string home =
      "04686f6d65"
      "076578616d706c65"
      "0474657374"
      "00";
  const std::string remove = home +
                             "0001"
                             "00ff"
                             "00000000"
                             "0000";  // A, ANY, TTL 0, no data
  const std::string add = home +
                          "0001"
                          "0001"
                          "0000012c"
                          "0004"
                          "3d020304";  // A, IN, 300, 61.2.3.4
  EXPECT_EQ(Hex(message), header + zone + remove + add);

  const Bytes mac = SignTsig(message, kKey, kTime);
  // HMAC-SHA256 of the message and the TSIG variables, computed apart from this code.
  const std::string expectedMac =
      "ebca25282553578acbb74faa85b8f0bb9033ef31a1e00d32f108d2ce55bf15ef";
  EXPECT_EQ(Hex(mac), expectedMac);
  const std::string tsig =
      "0c74617276656c6c652d6b6579"
      "00"
      "00fa"
      "00ff"
      "00000000"
      "003d" +
      std::string(
          "0b686d61632d736861323536"
          "00") +  // hmac-sha256.
      "0000693ceb00"
      "012c"
      "0020" +
      expectedMac +
      "1234"
      "0000"
      "0000";  // original id, no error, no other data
  EXPECT_EQ(Hex(message),
            "1234"
            "2800"
            "0001"
            "0000"
            "0002"
            "0001" +
                zone + remove + add + tsig);
}

TEST(Rfc2136Encoder, BothAddressesOfEveryHostGoInOneMessage) {
  Bytes message =
      BuildRfc2136Update(7, "example.test", {"a.example.test", "b.example.test"},
                         {.v4 = "61.2.3.4", .v6 = "2001:db8::5", .ipv6Watched = true}, 60);
  EXPECT_EQ(message[9], 8);  // per host: delete A, add A, delete AAAA, add AAAA
  EXPECT_NE(Hex(message).find("001c"
                              "0001"
                              "0000003c"
                              "0010"
                              "20010db8000000000000000000000005"),
            std::string::npos);
  Bytes alone = BuildRfc2136Update(7, "example.test", {"a.example.test"},
                                   {.v4 = {}, .v6 = "2001:db8::5", .ipv6Watched = true}, 60);
  EXPECT_EQ(alone[9], 2);  // the A record set is left as it is
  EXPECT_EQ(Hex(alone).find("0001"
                            "00ff"),
            std::string::npos);
}

TEST(Rfc2136Encoder, EachAnswerGivesItsVerdict) {
  Bytes request = BuildRfc2136Update(0x1234, "example.test", {"home.example.test"},
                                     {.v4 = "61.2.3.4", .v6 = {}, .ipv6Watched = false}, 300);
  const Bytes mac = SignTsig(request, kKey, kTime);
  TsigKey otherKey = kKey;
  otherKey.secret[0] ^= 1;
  struct Case {
    std::string what;
    test::UpdateAnswer answer;
    DdnsVerdict verdict;
    std::string word;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"signed NOERROR", {}, DdnsVerdict::Accepted, "NOERROR", ""},
      {"NOERROR without TSIG", {.tsig = false}, DdnsVerdict::Retry, "NOERROR, unsigned", ""},
      {"NOERROR with an empty MAC", {.sign = false}, DdnsVerdict::Retry, "NOERROR, unsigned", ""},
      {"NOERROR changed after signing",
       {.spoil = true},
       DdnsVerdict::Retry,
       "NOERROR, signature does not verify",
       ""},
      {"NOERROR signed with another key",
       {.key = otherKey},
       DdnsVerdict::Retry,
       "NOERROR, signature does not verify",
       ""},
      {"NOERROR signed long ago",
       {.signedAt = kTime - 3600},
       DdnsVerdict::Retry,
       "NOERROR, signature does not verify",
       ""},
      {"an unknown key",
       {.rcode = kDnsNotAuth, .sign = false, .error = kDnsBadKey},
       DdnsVerdict::Stopped,
       "BADKEY",
       "伺服器不認得這把 TSIG 金鑰：金鑰名稱或演算法錯誤"},
      {"a signature the server refused",
       {.rcode = kDnsNotAuth, .sign = false, .error = kDnsBadSig},
       DdnsVerdict::Stopped,
       "BADSIG",
       "簽章不符：TSIG 密鑰錯誤"},
      // This machine's clock is off, often just after boot: a later try succeeds.
      {"clocks apart (signed, at the server's time)",
       {.rcode = kDnsNotAuth, .error = kDnsBadTime, .signedAt = kTime + 3600},
       DdnsVerdict::Retry,
       "BADTIME (時間相差太多：請校正本機時鐘)",
       ""},
      {"REFUSED", {.rcode = kDnsRefused}, DdnsVerdict::Stopped, "REFUSED", "伺服器拒絕更新"},
      {"NOTAUTH unsigned",
       {.rcode = kDnsNotAuth, .tsig = false},
       DdnsVerdict::Stopped,
       "NOTAUTH",
       "伺服器不是這個區域的權威伺服器，或不接受這把金鑰"},
      {"NOTZONE", {.rcode = kDnsNotZone}, DdnsVerdict::Stopped, "NOTZONE", "主機不在這個區域"},
      {"YXDOMAIN",
       {.rcode = kDnsYxDomain},
       DdnsVerdict::Stopped,
       "YXDOMAIN",
       "伺服器回報更新的前提不成立"},
      {"SERVFAIL", {.rcode = kDnsServFail}, DdnsVerdict::Retry, "SERVFAIL", ""},
      {"an answer to a query",
       {.opcode = kDnsOpcodeQuery},
       DdnsVerdict::Retry,
       "unreadable answer",
       ""},
  };
  for (const Case& c : cases) {
    test::UpdateAnswer answer = c.answer;
    answer.key = c.answer.key.name.empty() ? kKey : c.answer.key;
    answer.signedAt = c.answer.signedAt == 0 ? kTime : c.answer.signedAt;
    const DdnsAnswer got =
        JudgeRfc2136Answer(test::MakeUpdateAnswer(answer, mac), kKey, mac, kTime + 2);
    EXPECT_EQ(got.verdict, c.verdict) << c.what;
    EXPECT_EQ(got.answer, c.word) << c.what;
    EXPECT_EQ(got.reason, c.reason) << c.what;
  }
}

TEST(Rfc2136Encoder, TheReaderStaysWithinTheMessage) {
  // An answer whose authority SOA owner is a pointer to the question's name.
  Bytes answer;
  AppendDnsHeader(answer,
                  {.id = 9, .flags = kDnsFlagResponse | kDnsNxDomain, .counts = {1, 0, 1, 0}});
  AppendDnsName(answer, "x.Example.test");
  AppendU16(answer, kDnsTypeSoa);
  AppendU16(answer, kDnsClassIn);
  Bytes soa = {0xC0, 14};  // "example.test" inside the question's name
  AppendU16(soa, kDnsTypeSoa);
  AppendU16(soa, kDnsClassIn);
  AppendU32(soa, 300);
  AppendU16(soa, 2);
  soa.insert(soa.end(), {0xC0, 12});
  answer.insert(answer.end(), soa.begin(), soa.end());
  DnsUpdateAnswer read = ReadDnsUpdateAnswer(answer);
  EXPECT_TRUE(read.complete);
  EXPECT_EQ(read.rcode, kDnsNxDomain);
  EXPECT_EQ(read.soaOwners, std::vector<std::string>{"example.test"});

  struct Case {
    std::string what;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> broken = {
      {"a pointer to itself", 32, {0xC0, 32}},
      {"a pointer forwards", 32, {0xC0, 44}},
      {"a pointer past the end", 32, {0xFF, 0xFF}},
      {"a label past the end", 32, {60}},
      {"a record's data past the end", 42, {0x01, 0x00}},
  };
  for (const Case& c : broken) {
    Bytes spoilt = answer;
    std::copy(c.bytes.begin(), c.bytes.end(), spoilt.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_FALSE(ReadDnsUpdateAnswer(spoilt).complete) << c.what;
  }
  for (std::size_t length = 0; length < answer.size(); ++length) {
    EXPECT_FALSE(ReadDnsUpdateAnswer(std::span(answer.data(), length)).complete) << length;
  }
}

TEST(Rfc2136Encoder, TargetsAreCheckedBeforeTheyAreStored) {
  DdnsTarget target;
  target.name = "own";
  target.service = "rfc2136";
  target.server = "ns1.example.org";
  target.hosts = {"home.example.org"};
  target.user = "tarvelle-key";
  target.secret = "U8mTQcA1/2QeiauYEhm+A7hAy02d7K3bg9zLmKUISwc=";
  EXPECT_EQ(DdnsTargetProblem(target), "");
  struct Case {
    std::string what;
    std::function<void(DdnsTarget&)> change;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"no server", [](DdnsTarget& t) { t.server.clear(); },
       "the service rfc2136 needs --server (the DNS server, host[:port])"},
      {"a URL for a server", [](DdnsTarget& t) { t.server = "https://ns1.example.org"; },
       "the server must be a DNS server's name or address, with a port after \":\" if any (an "
       "IPv6 address in [ ])"},
      {"no key name", [](DdnsTarget& t) { t.user.clear(); },
       "the service rfc2136 needs a login (--user)"},
      {"a key name that is no DNS name", [](DdnsTarget& t) { t.user = "my key"; },
       "the TSIG key's name (--user) must be a DNS name, such as tarvelle-key"},
      {"a secret that is no base64", [](DdnsTarget& t) { t.secret = "not base64!"; },
       "the TSIG secret (read from standard input) must be base64 of at least 16 bytes, as "
       "tsig-keygen writes it"},
      {"a secret too short", [](DdnsTarget& t) { t.secret = Base64::Encode("fifteen bytes.."); },
       "the TSIG secret (read from standard input) must be base64 of at least 16 bytes, as "
       "tsig-keygen writes it"},
      {"a host that is no DNS name", [](DdnsTarget& t) { t.hosts = {"home..example.org"}; },
       "the host home..example.org is not a DNS name"},
      {"a host outside the zone", [](DdnsTarget& t) { t.zone = "example.net"; },
       "the host home.example.org is not in the zone example.net"},
      {"a TTL too short", [](DdnsTarget& t) { t.ttl = 29; },
       "the TTL (--ttl) of rfc2136 is 30 to 86400 seconds"},
      {"an algorithm not taken", [](DdnsTarget& t) { t.algorithm = "hmac-md5"; },
       "the algorithm (--algorithm) is hmac-sha256 or hmac-sha512"},
  };
  for (const Case& c : cases) {
    DdnsTarget changed = target;
    c.change(changed);
    EXPECT_EQ(DdnsTargetProblem(changed), c.problem) << c.what;
  }
  target.server = "[2001:db8::53]:5353";
  target.zone = "Example.ORG.";
  target.ttl = 30;
  target.algorithm = "hmac-sha512";
  EXPECT_EQ(DdnsTargetProblem(target), "");
}

}  // namespace
}  // namespace tarvelle
