#pragma once
// An IPv4 address as the log and the settings write it: dotted decimal ("203.0.113.5").
#include <netinet/in.h>

#include <string>

namespace tarvelle {

std::string DottedAddress(in_addr address);

}  // namespace tarvelle
