#pragma once
// The machine's global IPv6 address, taken from its own interfaces: IPv6 addresses leave the
// machine untranslated, so the one an interface holds is the one the Internet reaches, whatever
// method finds the IPv4 address.
//
// Of the addresses the kernel lists, only a global unicast one (2000::/3: never link-local,
// unique-local, loopback, multicast or unspecified) of an interface that is up counts, and never a
// temporary (privacy) address, nor one that is deprecated, tentative or failed its duplicate check.
// Of those, the one valid longest is the machine's stable address; then the one preferred longest;
// then the kernel's order.
#include <cstdint>
#include <span>
#include <string>

#include "1-core/ActivityLog.h"
#include "1-core/CycleSteps.h"

namespace tarvelle {

inline constexpr std::uint32_t kForeverSeconds = 0xFFFFFFFFu;  // the kernel's infinite lifetime

struct InterfaceAddress6 {
  std::string address;  // as inet_ntop writes it
  bool interfaceUp = true;
  std::uint32_t flags = 0;  // the kernel's IFA_F_* bits
  std::uint32_t preferredSeconds = kForeverSeconds;
  std::uint32_t validSeconds = kForeverSeconds;
};

// The address a check reports among `addresses`, in the kernel's order; empty for none.
std::string ChooseGlobalAddress6(std::span<const InterfaceAddress6> addresses);

// Lists the kernel's addresses and chooses; logs "取得 IPv6 位址： %s" on success only.
std::string DetectGlobalAddress6(ActivityLog& log);

// The cycle's IPv6 step: DetectGlobalAddress6 into `log`.
class GlobalAddress6Finder final : public Address6Finder {
 public:
  explicit GlobalAddress6Finder(ActivityLog& log) : log_(log) {}
  std::string FindAddress6() override { return DetectGlobalAddress6(log_); }

 private:
  ActivityLog& log_;
};

}  // namespace tarvelle
