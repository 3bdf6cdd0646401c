#include "core/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace tarvelle {
namespace {

std::string loadError;

template <typename Function>
bool Find(void* module, const char* name, Function& out) {
  out = reinterpret_cast<Function>(::dlsym(module, name));
  if (out == nullptr)
    loadError = std::string("libcurl lacks ") + name;
  return out != nullptr;
}

const CurlLibrary* Load() {
  // libcurl4 (OpenSSL) first; the GnuTLS build has the same interface.
  void* module = nullptr;
  for (const char* soname : {"libcurl.so.4", "libcurl-gnutls.so.4"}) {
    module = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr)
      break;
  }
  if (module == nullptr) {
    const char* why = ::dlerror();
    loadError = std::string("libcurl cannot be loaded: ") + (why != nullptr ? why : "not found");
    return nullptr;
  }
  static CurlLibrary curl{};
  bool ok = Find(module, "curl_easy_init", curl.easy_init) &&
            Find(module, "curl_easy_cleanup", curl.easy_cleanup) &&
            Find(module, "curl_easy_setopt", curl.easy_setopt) &&
            Find(module, "curl_easy_getinfo", curl.easy_getinfo) &&
            Find(module, "curl_easy_strerror", curl.easy_strerror) &&
            Find(module, "curl_multi_init", curl.multi_init) &&
            Find(module, "curl_multi_cleanup", curl.multi_cleanup) &&
            Find(module, "curl_multi_setopt", curl.multi_setopt) &&
            Find(module, "curl_multi_add_handle", curl.multi_add_handle) &&
            Find(module, "curl_multi_remove_handle", curl.multi_remove_handle) &&
            Find(module, "curl_multi_socket_action", curl.multi_socket_action) &&
            Find(module, "curl_multi_info_read", curl.multi_info_read) &&
            Find(module, "curl_slist_append", curl.slist_append) &&
            Find(module, "curl_slist_free_all", curl.slist_free_all) &&
            Find(module, "curl_url", curl.url) &&
            Find(module, "curl_url_cleanup", curl.url_cleanup) &&
            Find(module, "curl_url_set", curl.url_set) &&
            Find(module, "curl_url_get", curl.url_get) && Find(module, "curl_free", curl.free);
  decltype(&curl_global_init) globalInit = nullptr;
  if (!ok || !Find(module, "curl_global_init", globalInit))
    return nullptr;
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loadError = "libcurl could not be initialised";
    return nullptr;
  }
  // The module stays loaded for the life of the process.
  return &curl;
}

}  // namespace

const CurlLibrary* LoadCurlLibrary() {
  static std::once_flag once;
  static const CurlLibrary* loaded = nullptr;
  std::call_once(once, [] { loaded = Load(); });
  return loaded;
}

const char* LoadCurlLibraryError() {
  return loadError.c_str();
}

}  // namespace tarvelle
