#include "2-notify/DnsName.h"

#include <algorithm>
#include <cctype>

#include "1-core/AsciiText.h"

namespace tarvelle {
namespace {

bool LabelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string_view WithoutFinalDot(std::string_view name) {
  if (name.ends_with('.'))
    name.remove_suffix(1);
  return name;
}

bool IsValidDnsName(std::string_view name) {
  name = WithoutFinalDot(name);
  if (name.empty() || name.size() > 253)
    return false;
  std::size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0)
        return false;
      label = 0;
    } else if (!LabelCharacter(c) || ++label > 63) {
      return false;
    }
  }
  return label > 0;
}

std::string CanonicalDnsName(std::string_view name) {
  std::string out;
  for (char c : WithoutFinalDot(name))
    out += AsciiLower(c);
  return out;
}

bool IsDnsNameUnder(std::string_view name, std::string_view zone) {
  name = WithoutFinalDot(name);
  zone = WithoutFinalDot(zone);
  if (zone.empty())
    return true;  // the root holds every name
  if (name.size() == zone.size())
    return EqualsIgnoreCase(name, zone);
  return name.size() > zone.size() && name[name.size() - zone.size() - 1] == '.' &&
         EqualsIgnoreCase(name.substr(name.size() - zone.size()), zone);
}

std::string RelativeDnsName(std::string_view name, std::string_view zone) {
  name = WithoutFinalDot(name);
  zone = WithoutFinalDot(zone);
  if (name.size() <= zone.size())
    return {};
  return std::string(name.substr(0, name.size() - zone.size() - 1));
}

std::optional<DnsServerPlace> ReadDnsServer(std::string_view text) {
  DnsServerPlace place;
  std::string_view host = text, port;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close < 3)
      return std::nullopt;
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':'))
      return std::nullopt;
    port = rest.empty() ? rest : rest.substr(1);
    if (!std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
      return std::nullopt;
  } else {
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
      if (port.empty())
        return std::nullopt;
    }
    if (host.empty() || host.size() > 253 ||
        !std::all_of(host.begin(), host.end(), [](unsigned char c) {
          return std::isalnum(c) || c == '-' || c == '.' || c == '_';
        }))
      return std::nullopt;
  }
  place.host = std::string(host);
  if (!port.empty()) {
    int number = 0;
    for (char c : port) {
      if (c < '0' || c > '9' || number > 65535)
        return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535)
      return std::nullopt;
    place.port = static_cast<std::uint16_t>(number);
  }
  return place;
}

}  // namespace tarvelle
