#pragma once
// Adding, editing and deleting a dynamic-DNS target, as the window and tarvelle-cli both do it: in
// one hold of the settings lock, with the target's rules. A new target gets an identity of its own
// (NewDdnsTargetId). An edit is new settings: it counts a new revision (so the address is sent
// again) and clears a stop (of the IPv6 updates too) and a retry wait. A preset brings its own
// server. A target stored that can only be sent the IPv6 address while "IPv6" is 0 is stored all
// the same, and the caller is told so. The state a target shows in a listing is worked out here
// too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "1-core/SettingsStore.h"
#include "2-notify/DdnsTargets.h"

namespace tarvelle {

// What an add or edit changes; unset fields keep what is stored.
struct DdnsTargetFields {
  std::optional<std::string> service = {};
  std::optional<std::string> server = {};
  std::optional<std::string> hosts = {};  // "a.example.org,b.example.org"
  std::optional<std::string> user = {};
  std::optional<std::string> secret = {};
  std::optional<std::string> zone = {};
  std::optional<std::int64_t> ttl = {};  // 0: the service's default
  std::optional<std::string> algorithm = {};
};

enum class DdnsEditAction { Add, Edit, Delete };

struct DdnsEditResult {
  std::string problem;          // why nothing was changed (English, for the command line); or empty
  SettingsWriteResult written;  // how the write ended, when there was no problem
  // Stored, but sent nothing until "IPv6" is 1: a custom template with {ip6} and no {ip}.
  bool waitsForIpv6 = false;
};

DdnsEditResult EditDdnsTarget(SettingsStore& store, DdnsEditAction action, const std::string& name,
                              const DdnsTargetFields& fields);

// "ok", "waiting" or "stopped:ANSWER"; "ok" and "waiting" followed by ",ipv6-stopped:ANSWER" when
// the target's IPv6 updates alone were stopped.
std::string DdnsTargetState(const DdnsTarget& target);

inline constexpr std::string_view kDdnsIpv6StoppedNote = ",ipv6-stopped:";

// The addresses the target last had accepted as a listing shows them: "V4", "V4,V6", "V6", or "-"
// for none.
std::string DdnsHeldAddresses(const DdnsTarget& target);

// When the service last accepted the addresses, in local time as "2026-12-13 14:05", or "-".
std::string DdnsLastSent(const DdnsTarget& target);

}  // namespace tarvelle
