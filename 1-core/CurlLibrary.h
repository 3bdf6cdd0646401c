#pragma once
// libcurl, loaded while an exchange needs it and let go afterwards. Linked outright, it maps its
// whole tree of TLS, Kerberos, LDAP and SSH libraries into every process at start, about 6 MiB
// resident for a program that may never fetch a page; kept loaded after a fetch, it holds about
// 8 MiB for good. Loaded for each exchange and unloaded after it, with the pages its libraries
// leave behind given back (core/LibraryPages.h), `tarvelle-cli run` with the web-page method is as
// small between checks as with the local one. Only the entry points Tarvelle uses are looked up.
#include <curl/curl.h>

#include <string>
#include <string_view>

namespace tarvelle {

// The file libcurl is loaded from; when it cannot be loaded, the GnuTLS build of the same interface
// (libcurl-gnutls.so.4) is tried.
inline constexpr std::string_view kCurlLibraryFile = "libcurl.so.4";

struct CurlLibrary {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_setopt) multi_setopt;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_socket_action) multi_socket_action;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_free) free;
};

// Keeps libcurl from `file` loaded and globally initialised while it lives. Holds nest: the first
// loads the library, the last to end cleans it up (curl_global_cleanup), closes it and gives back
// the memory it leaves. Every handle made through a hold must be freed before the hold ends. Holds
// are taken and ended on one thread. Tests name a file that does not exist to see what a machine
// without libcurl does.
class CurlHold {
 public:
  explicit CurlHold(std::string_view file = kCurlLibraryFile);
  ~CurlHold();
  CurlHold(const CurlHold&) = delete;
  CurlHold& operator=(const CurlHold&) = delete;

  // The library, or nullptr when it could not be loaded; Error() then says why.
  const CurlLibrary* Library() const { return library_; }
  const std::string& Error() const { return error_; }

 private:
  std::string file_;
  const CurlLibrary* library_ = nullptr;
  std::string error_;
};

}  // namespace tarvelle
