#pragma once
// Base64: standard base64 (RFC 4648 alphabet, "=" padding) as one line without breaks. Used for
// the AUTH LOGIN user name and password and for encoded header words; read back for TSIG secrets.
#include <optional>
#include <string>
#include <string_view>

namespace tarvelle {

class Base64 {
 public:
  static std::string Encode(std::string_view bytes);
  // The bytes `text` encodes, spaces, tabs and line breaks between the characters skipped;
  // nothing when it holds another character, its length is not whole groups of four, or "="
  // stands anywhere but in the last one or two places, or leaves bits over that are not zero.
  static std::optional<std::string> Decode(std::string_view text);
};

}  // namespace tarvelle
