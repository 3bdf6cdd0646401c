#pragma once
// Dynamic-DNS targets as the settings file keeps them, shared by the window and tarvelle-cli.
// Each target is a text value of its own named "DDNS.<name>" (never inside "Email"); the targets'
// order is the file's order, so a new target comes last. The value is a record of `field=value`
// pairs joined by "&" (service, server, hosts, user, secret, zone, ttl, algorithm, address,
// address6, stopped, stopped6, retry, sent, revision, accepted, id), every value percent-encoded
// outside A-Z a-z 0-9 - . _ ~ so that no value can hold a separator or a line break; fields it does
// not know are skipped, missing ones are empty or 0. "address6" and "stopped6" are written only
// when set, so the record of a target that never had an IPv6 address is the one a program that
// knows no IPv6 writes and reads; "id", "zone", "ttl", "algorithm" and "sent" likewise, so a record
// from before them loads as it was. Numbers are read within bounds: "revision" and "accepted" from
// 0 to kMaxDdnsRevision, "retry" from 0 up; a value beyond a bound is read as that bound ("ttl"
// from 0 to kMaxDdnsTtl, "sent" from 0 up), and text that is no number as 0. Changes go through
// SettingsStore::Update, so they are made under the settings lock and written atomically like every
// other value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "1-core/SettingsFile.h"

namespace tarvelle {

inline constexpr std::string_view kDdnsKeyPrefix = "DDNS.";

struct DdnsTarget {
  std::string name;     // letters, digits, "-", "_" and "."; compared without letter case
  std::string service;  // a row of the service table (notify/DdnsServices.h)
  std::string server;   // dyndns2: the update URL; custom: the URL template; rfc2136: the DNS
                        // server, host[:port]; presets: empty
  std::vector<std::string> hosts;
  std::string user;      // the login, where the service uses one
  std::string secret;    // password or token: never listed, logged or put on a command line
  std::string zone;      // the zone or domain the hosts belong to; empty: found from the host names
  std::int64_t ttl = 0;  // of the records a service sets, in seconds; 0: the service's default
  std::string algorithm;  // rfc2136: the TSIG algorithm; empty: hmac-sha256

  // What the last tries left behind.
  std::string address;          // the address the service last accepted; empty: none yet
  std::string address6;         // the same for the IPv6 address (the AAAA record)
  std::string stopped;          // the answer that stopped the target until it is edited
  std::string stopped6;         // the answer that stopped its IPv6 updates alone (he), the same way
  std::int64_t retryAfter = 0;  // after a failure: no try before this time (seconds since 1970)
  std::int64_t sentAt = 0;      // when the service last accepted the addresses; 0: not yet known
  std::int64_t revision = 0;    // counts the edits of the target's settings
  std::int64_t accepted = 0;    // the revision in force when the addresses were accepted
  // Drawn when the target is added, never the same twice: a target deleted and added again under
  // the same name is another target to a request still running for the old one. Empty in a record
  // from before identities.
  std::string id;

  // The address has been accepted under the current settings.
  bool Holds(std::string_view current) const {
    return !address.empty() && address == current && accepted == revision;
  }
  bool Holds6(std::string_view current6) const {
    return !address6.empty() && address6 == current6 && accepted == revision;
  }
};

inline constexpr std::int64_t kMaxDdnsRevision = 2147483647;
inline constexpr std::int64_t kMaxDdnsTtl = 2147483647;

bool IsValidDdnsName(std::string_view name);

// A new target's identity: 16 random hex digits.
std::string NewDdnsTargetId();

// The revision after an edit: one more, or 0 after kMaxDdnsRevision; `accepted` is moved off it
// when it held that number, so the addresses held count as accepted under the old settings.
void CountDdnsEdit(DdnsTarget& target);

std::string EncodeDdnsTarget(const DdnsTarget& target);
// False when `text` is not a record (a field without "=" or a bad escape).
bool DecodeDdnsTarget(std::string_view name, std::string_view text, DdnsTarget& target);

// Every readable target in the document, in file order.
std::vector<DdnsTarget> DdnsTargetsIn(const SettingsDocument& document);
std::optional<DdnsTarget> FindDdnsTarget(const SettingsDocument& document, std::string_view name);
// Writes the target under its name (replacing the stored one in place, else appended).
void PutDdnsTarget(SettingsDocument& document, const DdnsTarget& target);
// False when there was no such target.
bool RemoveDdnsTarget(SettingsDocument& document, std::string_view name);

// "a.example.org,b.example.org" <-> host names; empty parts are dropped.
std::vector<std::string> SplitHosts(std::string_view text);
std::string JoinHosts(const std::vector<std::string>& hosts);

}  // namespace tarvelle
