#include "1-core/CurlLibrary.h"

#include <dlfcn.h>

#include <map>
#include <set>
#include <string>

#include "1-core/LibraryPages.h"

namespace tarvelle {
namespace {

struct LoadedFile {
  void* module = nullptr;
  CurlLibrary curl{};
  int holds = 0;
  // The shared objects that came with libcurl, at this or an earlier load. Those that cannot be
  // unloaded are still there at the next load, and still libcurl's.
  std::set<std::string> brought;
};

template <typename Function>
bool Find(void* module, const char* name, Function& out, std::string& error) {
  out = reinterpret_cast<Function>(::dlsym(module, name));
  if (out == nullptr)
    error = std::string("libcurl lacks ") + name;
  return out != nullptr;
}

// Opens `file` (or the GnuTLS build in its place) and finds every entry point; an empty text
// when it worked, otherwise why not, with nothing left open.
std::string Load(std::string_view file, LoadedFile& into) {
  std::string name(file);
  std::set<std::string> before = LoadedObjects();
  void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // The reason for the file asked for, not for the fallback.
    const char* why = ::dlerror();
    std::string error =
        std::string("libcurl cannot be loaded: ") + (why != nullptr ? why : "not found");
    if (file == kCurlLibraryFile)
      module = ::dlopen("libcurl-gnutls.so.4", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
      return error;
  }
  CurlLibrary& curl = into.curl;
  std::string error;
  bool ok = Find(module, "curl_easy_init", curl.easy_init, error) &&
            Find(module, "curl_easy_cleanup", curl.easy_cleanup, error) &&
            Find(module, "curl_easy_setopt", curl.easy_setopt, error) &&
            Find(module, "curl_easy_getinfo", curl.easy_getinfo, error) &&
            Find(module, "curl_easy_strerror", curl.easy_strerror, error) &&
            Find(module, "curl_multi_init", curl.multi_init, error) &&
            Find(module, "curl_multi_cleanup", curl.multi_cleanup, error) &&
            Find(module, "curl_multi_setopt", curl.multi_setopt, error) &&
            Find(module, "curl_multi_add_handle", curl.multi_add_handle, error) &&
            Find(module, "curl_multi_remove_handle", curl.multi_remove_handle, error) &&
            Find(module, "curl_multi_socket_action", curl.multi_socket_action, error) &&
            Find(module, "curl_multi_info_read", curl.multi_info_read, error) &&
            Find(module, "curl_slist_append", curl.slist_append, error) &&
            Find(module, "curl_slist_free_all", curl.slist_free_all, error) &&
            Find(module, "curl_url", curl.url, error) &&
            Find(module, "curl_url_cleanup", curl.url_cleanup, error) &&
            Find(module, "curl_url_set", curl.url_set, error) &&
            Find(module, "curl_url_get", curl.url_get, error) &&
            Find(module, "curl_free", curl.free, error);
  decltype(&curl_global_init) globalInit = nullptr;
  if (ok && Find(module, "curl_global_init", globalInit, error) &&
      globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    error = "libcurl could not be initialised";
  }
  for (const std::string& object : LoadedObjects()) {
    if (before.count(object) == 0)
      into.brought.insert(object);
  }
  if (!error.empty()) {
    ::dlclose(module);
    ReleaseUnwrittenPages(into.brought);
    return error;
  }
  into.module = module;
  return {};
}

void Unload(LoadedFile& file) {
  // Found when the file was loaded, so it is there.
  auto globalCleanup =
      reinterpret_cast<decltype(&curl_global_cleanup)>(::dlsym(file.module, "curl_global_cleanup"));
  if (globalCleanup != nullptr)
    globalCleanup();
  ::dlclose(file.module);
  file.module = nullptr;
  ReleaseUnwrittenPages(file.brought);
}

// One entry per file ever asked for; map nodes never move, so a hold's pointer stays valid.
std::map<std::string, LoadedFile, std::less<>>& Files() {
  static std::map<std::string, LoadedFile, std::less<>> files;
  return files;
}

}  // namespace

CurlHold::CurlHold(std::string_view file) : file_(file) {
  LoadedFile& entry = Files()[file_];
  if (entry.holds == 0) {
    error_ = Load(file, entry);
    if (!error_.empty())
      return;
  }
  ++entry.holds;
  library_ = &entry.curl;
}

CurlHold::~CurlHold() {
  if (library_ == nullptr)
    return;
  LoadedFile& entry = Files().find(file_)->second;
  if (--entry.holds == 0)
    Unload(entry);
}

}  // namespace tarvelle
