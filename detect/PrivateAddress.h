#pragma once
// IsPrivateAddress: the one test for addresses that are not on the Internet. Six fixed patterns,
// matched field by field: "", "127.0.0.1", "10.*.*.*", "172.*.*.*", "192.168.*.*", "169.254.*.*".
// "*" stands for one whole field; a text with fewer fields matches when the fields it has match.
#include <string_view>

namespace tarvelle {

bool IsPrivateAddress(std::string_view text);

}  // namespace tarvelle
