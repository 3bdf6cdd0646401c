/*
 * Loads libcurl at run time with dlopen and fills a CurlLibrary table with the functions the
 * program calls, then runs libcurl's global initialisation. Each file name is loaded at most once.
 * The result, success or failure with its reason, is kept in a process-wide map guarded by a
 * mutex, and later calls only look it up. LoadCurlLibrary returns the table, or null when loading
 * failed, and LoadCurlLibraryError gives the reason. When the default file kCurlLibraryFile cannot
 * be opened, the GnuTLS build of libcurl is tried in its place.
 */
#include "core/CurlLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace tarvelle {
namespace {

struct LoadedFile {
  // Handed out only when loaded is true, which is set only after every function was found and
  // initialisation succeeded.
  CurlLibrary curl{};
  bool loaded = false;
  std::string error;
};

template <typename Function>
bool Find(void* module, const char* name, Function& out, std::string& error) {
  // The dlsym result is cast to the exact pointer type of the table entry, which is deduced from
  // out.
  out = reinterpret_cast<Function>(::dlsym(module, name));
  if (out == nullptr)
    error = std::string("libcurl lacks ") + name;
  return out != nullptr;
}

void Load(std::string_view file, LoadedFile& into) {
  std::string name(file);
  void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // The reason for the file asked for, not for the fallback.
    const char* why = ::dlerror();
    into.error = std::string("libcurl cannot be loaded: ") + (why != nullptr ? why : "not found");
    if (file == kCurlLibraryFile)
      module = ::dlopen("libcurl-gnutls.so.4", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
      return;
    into.error.clear();
  }
  CurlLibrary& curl = into.curl;
  std::string& error = into.error;
  // The && chain stops at the first missing function, so error names that one. The later entries
  // stay unfilled, and the table is never handed out because loaded stays false.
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
  // Global initialisation is looked up and run only after every table entry was found.
  if (!ok || !Find(module, "curl_global_init", globalInit, error))
    return;
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    error = "libcurl could not be initialised";
    return;
  }
  // The module stays loaded for the life of the process.
  into.loaded = true;
}

std::mutex filesMutex;
// One entry per file ever asked for; map nodes never move, so handed-out pointers stay valid.
std::map<std::string, LoadedFile, std::less<>> files;

// The lookup and the load both happen under the mutex, so two threads asking for the same file at
// once load it only once. A failed load is cached too, so later calls return the same failure
// without trying again. std::less<> lets find take a string_view without building a string.
const LoadedFile& Entry(std::string_view file) {
  std::lock_guard lock(filesMutex);
  auto it = files.find(file);
  if (it == files.end()) {
    it = files.emplace(std::string(file), LoadedFile{}).first;
    Load(file, it->second);
  }
  return it->second;
}

}  // namespace

const CurlLibrary* LoadCurlLibrary(std::string_view file) {
  const LoadedFile& entry = Entry(file);
  return entry.loaded ? &entry.curl : nullptr;
}

std::string LoadCurlLibraryError(std::string_view file) {
  return Entry(file).error;  // written once, when the file was first asked for
}

}  // namespace tarvelle
