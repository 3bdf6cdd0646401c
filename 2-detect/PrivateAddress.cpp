#include "2-detect/PrivateAddress.h"

#include <arpa/inet.h>

#include <array>
#include <string>
#include <vector>

#include "1-core/AsciiText.h"

namespace tarvelle {
namespace {

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

bool MatchesWildcard(std::string_view pattern, std::string_view text) {
  std::vector<std::string_view> patternFields = Fields(pattern);
  std::vector<std::string_view> textFields = Fields(text);
  for (std::size_t j = 0; j < textFields.size(); ++j) {
    std::string_view p = j < patternFields.size() ? patternFields[j] : std::string_view{};
    if (p != "*" && p != textFields[j])
      return false;
  }
  return true;
}

}  // namespace

bool IsSharedAddress(std::string_view text) {
  in_addr address{};
  if (text.find('\0') != std::string_view::npos)
    return false;
  if (::inet_pton(AF_INET, std::string(text).c_str(), &address) != 1)
    return false;
  return (ntohl(address.s_addr) & 0xFFC00000u) == 0x64400000u;  // 100.64.0.0/10
}

bool IsPrivateAddress(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kPatterns = {
      "", "127.0.0.1", "10.*.*.*", "172.*.*.*", "192.168.*.*", "169.254.*.*"};
  for (std::string_view pattern : kPatterns) {
    if (EqualsIgnoreCase(pattern, text))
      return true;
    if (pattern.find('*') == std::string_view::npos)
      continue;
    if (MatchesWildcard(pattern, text))
      return true;
  }
  return IsSharedAddress(text);
}

}  // namespace tarvelle
