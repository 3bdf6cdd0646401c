/*
 * Fills placeholders in message text. ReplaceAll does plain substitution, and ExpandTemplate puts
 * the address, the local time and the local date into a mail body.
 */
#include "notify/MessageComposition.h"

#include <ctime>

namespace tarvelle {
namespace {

std::string FormatLocal(const Clock& clock, const char* format) {
  std::tm now = clock.LocalTime();
  char text[64];
  // strftime returns 0 when the result does not fit the 64 bytes, and the text is then empty.
  std::size_t n = std::strftime(text, sizeof text, format, &now);
  return std::string(text, n);
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view placeholder,
                       std::string_view value) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    // The search resumes after the inserted value, so a value that contains the placeholder is not
    // replaced again: "a{x}" with {x} replaced by "{x}" stays "a{x}".
    std::size_t at = text.find(placeholder);
    if (at == std::string_view::npos)
      break;
    out.append(text.substr(0, at)).append(value);
    text.remove_prefix(at + placeholder.size());
  }
  out.append(text);
  return out;
}

std::string ExpandTemplate(std::string_view bodyTemplate, std::string_view address,
                           const Clock& clock) {
  std::string body = ReplaceAll(bodyTemplate, kAddressPlaceholder, address);
  body = ReplaceAll(body, kTimePlaceholder, FormatLocal(clock, "%H:%M:%S"));
  return ReplaceAll(body, kDatePlaceholder, FormatLocal(clock, " %Y 年 %m 月 %d 日"));
}

}  // namespace tarvelle
