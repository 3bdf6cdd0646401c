#include "2-notify/MessageComposition.h"

#include <ctime>

namespace tarvelle {
namespace {

std::string FormatLocal(const Clock& clock, const char* format) {
  std::tm now = clock.LocalTime();
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, format, &now);
  return std::string(text, n);
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view placeholder,
                       std::string_view value) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    std::size_t at = text.find(placeholder);
    if (at == std::string_view::npos)
      break;
    out.append(text.substr(0, at)).append(value);
    text.remove_prefix(at + placeholder.size());
  }
  out.append(text);
  return out;
}

std::string NewGroupBody(bool watchIpv6) {
  std::string body(kNewGroupBody);
  if (watchIpv6) {
    // After the first line that holds the address, before its line break.
    std::size_t line = body.find(kAddressPlaceholder) + kAddressPlaceholder.size();
    body.insert(line, kNewGroupAddress6Line);
  }
  return body;
}

std::string ExpandTemplate(std::string_view bodyTemplate, std::string_view address,
                           std::string_view address6, const Clock& clock) {
  std::string body = ReplaceAll(bodyTemplate, kAddressPlaceholder, address);
  body = ReplaceAll(body, kAddress6Placeholder, address6);
  body = ReplaceAll(body, kTimePlaceholder, FormatLocal(clock, "%H:%M:%S"));
  return ReplaceAll(body, kDatePlaceholder, FormatLocal(clock, " %Y 年 %m 月 %d 日"));
}

}  // namespace tarvelle
