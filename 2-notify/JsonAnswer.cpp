#include "2-notify/JsonAnswer.h"

#include <cstdint>

#include "1-core/ActivityLog.h"

namespace tarvelle {

Json ReadJson(std::string_view text) {
  return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

const Json* JsonMember(const Json& value, std::string_view key) {
  if (!value.is_object())
    return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

std::string JsonText(const Json& value, std::string_view key) {
  const Json* member = JsonMember(value, key);
  if (member == nullptr)
    return {};
  if (member->is_string())
    return member->get_ref<const std::string&>();
  if (member->is_number_integer())
    return member->is_number_unsigned() ? std::to_string(member->get<std::uint64_t>())
                                        : std::to_string(member->get<std::int64_t>());
  return {};
}

std::string JsonBody(const Json& object) {
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ShownServerText(std::string_view text, std::size_t limit) {
  if (text.size() > limit) {
    std::size_t end = limit;
    // Back over continuation bytes to the start of the character the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    text = text.substr(0, end);
  }
  std::string line(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n')
      c = ' ';  // one line, its words still apart
  }
  return LogVisible(line);
}

}  // namespace tarvelle
