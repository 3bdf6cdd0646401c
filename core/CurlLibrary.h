#pragma once
// libcurl, loaded the first time an HTTP exchange needs it. Linked outright, it maps its whole tree
// of TLS, Kerberos, LDAP and SSH libraries into every process at start, about 6 MiB resident for a
// program that may never fetch a page; loaded on demand, a program that checks its own interfaces
// stays small. Only the entry points Tarvelle uses are looked up.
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

// The library from `file`, loaded and globally initialised the first time that file is asked for;
// later calls give the same library, or nullptr again when it could not be loaded (then
// LoadCurlLibraryError() says why). A loaded library stays for the life of the process. Tests name
// a file that does not exist to see what a machine without libcurl does.
const CurlLibrary* LoadCurlLibrary(std::string_view file = kCurlLibraryFile);
std::string LoadCurlLibraryError(std::string_view file = kCurlLibraryFile);

}  // namespace tarvelle
