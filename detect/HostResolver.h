#pragma once
// Name resolution that keeps the event pump running: a dotted address is read at once, a host
// name is looked up with getaddrinfo on a helper thread while the caller waits through the pump.
// The wait ends when the system resolver gives its answer (its own time-outs bound it).
#include <netinet/in.h>

#include <optional>
#include <string>

#include "core/EventPump.h"

namespace tarvelle {

// The first IPv4 address of `name`, or nothing when it cannot be resolved.
std::optional<in_addr> ResolveIpv4(EventPump& pump, const std::string& name);

// The first IPv4 address of `name` as dotted text; `name` itself, unchanged, when it cannot be
// resolved.
std::string ResolveHostAddress(EventPump& pump, const std::string& name);

}  // namespace tarvelle
