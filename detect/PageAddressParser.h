#pragma once
// Finds the caller's address in a downloaded address page. The page is split into words at spaces,
// line feeds and carriage returns (and ends at a NUL byte); the first word whose leading address
// characters form a complete dotted-decimal IPv4 address gives the result, as written in the page.
//
// Only four decimal parts, each 0 to 255 without leading zeros, are accepted, and never
// 255.255.255.255: a year such as 2024 or a text such as 010.1.1.1 is not an address.
#include <string>
#include <string_view>

namespace tarvelle {

// The first accepted candidate of the page, or the empty text.
std::string ExtractAddressFromPage(std::string_view page);

// The candidate of one word: its leading run of digits, spaces, ".", "[" and "]", without white
// space at either end.
std::string TakeAddressPrefix(std::string_view word);

// True for a complete dotted-decimal IPv4 address as described above.
bool IsAcceptedAddress(std::string_view candidate);

}  // namespace tarvelle
