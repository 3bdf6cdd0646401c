#pragma once
// Base64: standard base64 (RFC 4648 alphabet, "=" padding) as one line without breaks. Used for
// the AUTH LOGIN user name and password and for encoded header words.
#include <string>
#include <string_view>

namespace tarvelle {

class Base64 {
 public:
  static std::string Encode(std::string_view bytes);
};

}  // namespace tarvelle
