#pragma once
// IsPrivateAddress: the one test for addresses that are not on the Internet. Six fixed patterns,
// matched field by field: "", "127.0.0.1", "10.*.*.*", "172.*.*.*", "192.168.*.*", "169.254.*.*".
// "*" stands for one whole field; a text with fewer fields matches when the fields it has match.
// Also every address of the space that carrier-grade NAT shares among customers (IsSharedAddress).
#include <string_view>

namespace tarvelle {

bool IsPrivateAddress(std::string_view text);

// A whole dotted-decimal address in 100.64.0.0/10: the provider's side of carrier-grade NAT, never
// reachable from the Internet.
bool IsSharedAddress(std::string_view text);

}  // namespace tarvelle
