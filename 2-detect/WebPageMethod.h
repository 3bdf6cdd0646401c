#pragma once
// The web-page method: fetch the built-in address page, and only when that fetch fails the
// "Website" page, then take the first address in the page that can be an Internet address
// (2-detect/PageAddressParser.h). A page without one is a failed read like a failed fetch: the
// built-in page's leads to "Website"; each says in one line why (the address passed over,
// "192.168.1.1 不是網際網路位址", or that it held none). Both fetches go through the "Proxy" of the
// settings (with "Port" when the proxy text names no port) and send the proxy credentials only when
// "Username" is not empty.
//
// A fetch fails on a network error and, through a proxy, on a 401, 407 or 5xx answer: that is the
// proxy's error page (credentials refused, site unreachable). Without a proxy a page of any status
// is read.
//
// When libcurl cannot be loaded the method fails before any fetch, with the download-problem line;
// the first time in the process it also logs which file could not be loaded.
//
// True when a page gave an address; false when a URL cannot be used or neither page gave one.
// Every progress line goes to the log.
#include <string>
#include <string_view>

#include "1-core/ActivityLog.h"
#include "1-core/AddressMethod.h"
#include "1-core/AppSettings.h"
#include "1-core/CurlLibrary.h"
#include "1-core/EventPump.h"
#include "1-core/HttpTransfer.h"

namespace tarvelle {

// A public service that answers with the caller's address as plain text.
inline constexpr std::string_view kBuiltInAddressPage = "http://api.ipify.org";

struct WebPageSource {
  std::string builtInPage{kBuiltInAddressPage};
  HttpLimits limits;
  // The libcurl file the method needs before it fetches anything; HttpTransfer loads its library
  // from the same default file. Tests name a missing one.
  std::string curlLibrary{kCurlLibraryFile};
};

bool DetectWebPageAddress(const AppSettings& settings, ActivityLog& log, EventPump& pump,
                          const WebPageSource& source, std::string& address);

// From the built-in source.
class WebPageMethod final : public AddressMethod {
 public:
  std::string FindAddress(const MethodContext& context) override;
};

}  // namespace tarvelle
