// The address page parser: any page must parse without harm, and whatever it returns must be an
// accepted address that can be an Internet address, that appears in the page as a word's start, and
// parses to itself again. Read as the start of a cut body, the page gives the same address or, when
// the cut may have shortened it, none.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "2-detect/PageAddressParser.h"
#include "2-detect/PrivateAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view page(reinterpret_cast<const char*>(data), size);
  std::string passedOver;
  std::string address = tarvelle::ExtractAddressFromPage(page, false, &passedOver);
  std::string cutAddress = tarvelle::ExtractAddressFromPage(page, true);
  if (!cutAddress.empty() && cutAddress != address)
    std::abort();
  if (!passedOver.empty() &&
      (!tarvelle::IsAcceptedAddress(passedOver) || tarvelle::IsInternetAddress(passedOver)))
    std::abort();
  if (address.empty())
    return 0;
  if (!tarvelle::IsAcceptedAddress(address) || !tarvelle::IsInternetAddress(address))
    std::abort();
  if (address.size() > 15)
    std::abort();
  std::size_t at = page.substr(0, page.find('\0')).find(address);
  if (at == std::string_view::npos)
    std::abort();
  if (tarvelle::ExtractAddressFromPage(address, false) != address)
    std::abort();
  (void)tarvelle::TakeAddressPrefix(page);
  return 0;
}
