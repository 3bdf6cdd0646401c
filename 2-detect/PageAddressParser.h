#pragma once
// Finds the caller's address in a downloaded address page. The page is split into words at spaces,
// line feeds and carriage returns (and ends at a NUL byte); the first word whose leading address
// characters form a complete dotted-decimal IPv4 address that can be an Internet address
// (IsInternetAddress, 2-detect/PrivateAddress.h) gives the result, as written in the page. A
// complete address that fails that judgement (a hotspot's "192.168.1.1") is passed over.
//
// Only four decimal parts, each 0 to 255 without leading zeros, are accepted, and never
// 255.255.255.255: a year such as 2024 or a text such as 010.1.1.1 is not an address.
//
// A page that was cut at the download limit may end in the middle of an address: "203.0.113.77"
// cut after "203.0.113.7" still looks complete. So when `bodyCut` is set, the last word of the
// page is never a candidate if it reaches the end of the body (a cut body that ends in a break, or
// whose text ends earlier at a NUL byte, lost no part of its last word).
#include <string>
#include <string_view>

namespace tarvelle {

// The first accepted candidate of the page, or the empty text. `bodyCut`: the page is the start of
// a longer body. `passedOver`, when given and still empty, receives the first complete address
// that was passed over as no Internet address.
std::string ExtractAddressFromPage(std::string_view page, bool bodyCut,
                                   std::string* passedOver = nullptr);

// The candidate of one word: its leading run of digits, spaces, ".", "[" and "]", without white
// space at either end.
std::string TakeAddressPrefix(std::string_view word);

// True for a complete dotted-decimal IPv4 address as described above.
bool IsAcceptedAddress(std::string_view candidate);

}  // namespace tarvelle
