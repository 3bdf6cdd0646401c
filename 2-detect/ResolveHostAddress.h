#pragma once
// Resolving the route trace's target without stopping the event pump: dotted text (the classic
// forms included) is read at once, a name goes through the pumped resolver of core/HostResolver.h.
#include <netinet/in.h>

#include <optional>
#include <string>

#include "1-core/EventPump.h"

namespace tarvelle {

// The first IPv4 address of `name`, or nothing when it cannot be resolved.
std::optional<in_addr> ResolveIpv4(EventPump& pump, const std::string& name);

}  // namespace tarvelle
