#include "2-notify/JsonAnswer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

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
  std::string out;
  bool cut = false;
  for (unsigned char c : text) {
    char shown[5] = {static_cast<char>(c), '\0'};
    if (c == '\r' || c == '\n' || c == '\t')
      shown[0] = ' ';  // one line, its words still apart
    else if (c < 0x20 || c == 0x7f)
      std::snprintf(shown, sizeof shown, "\\x%02x", c);
    std::size_t length = std::strlen(shown);
    if (out.size() + length > limit) {
      cut = true;
      break;
    }
    out.append(shown, length);
  }
  if (cut) {
    // A UTF-8 character the cut went through goes whole.
    std::size_t start = out.size();
    while (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xC0) == 0x80)
      --start;
    if (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xC0) == 0xC0) {
      unsigned char lead = static_cast<unsigned char>(out[start - 1]);
      std::size_t whole = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (out.size() - (start - 1) < whole)
        out.resize(start - 1);
    }
  }
  return out;
}

std::string ShownFirstLine(const HttpResponse& response) {
  std::string line = ShownServerText(
      std::string_view(response.body).substr(0, response.body.find_first_of("\r\n")));
  return line.empty() ? "HTTP " + std::to_string(response.status) : line;
}

}  // namespace tarvelle
