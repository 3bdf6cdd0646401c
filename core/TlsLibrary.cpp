/*
 * Loads OpenSSL's client entry points from a named libssl file with dlopen the first time that
 * file is asked for and fills a TlsLibrary table of function pointers. Each outcome, table or
 * error text, is kept per file name in a mutex-guarded map, so later calls for the same name
 * return the same table or the same error without loading again.
 */
#include "core/TlsLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace tarvelle {
namespace {

// `loaded` is true only when every lookup succeeded; `error` then stays empty, otherwise it holds
// the first failure.
struct LoadedFile {
  TlsLibrary tls{};
  bool loaded = false;
  std::string error;
};

template <typename Function>
bool Find(void* module, const char* name, Function& out, std::string& error) {
  // A handle's lookup also searches the libraries it brought in: libcrypto for ERR_ and X509_.
  out = reinterpret_cast<Function>(::dlsym(module, name));
  // On failure `out` is left null and the error names the missing symbol.
  if (out == nullptr)
    error = std::string("libssl lacks ") + name;
  return out != nullptr;
}

void Load(std::string_view file, LoadedFile& into) {
  std::string name(file);
  // RTLD_NOW resolves everything at load time; RTLD_LOCAL keeps these symbols out of the global
  // namespace, so they are reached only through dlsym.
  void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = ::dlerror();
    into.error = std::string("libssl cannot be loaded: ") + (why != nullptr ? why : "not found");
    return;
  }
  TlsLibrary& tls = into.tls;
  std::string& error = into.error;
  // The chain stops at the first missing symbol, so the error names that one and the later fields
  // stay null.
  into.loaded =
      Find(module, "TLS_client_method", tls.client_method, error) &&
      Find(module, "SSL_CTX_new", tls.ctx_new, error) &&
      Find(module, "SSL_CTX_free", tls.ctx_free, error) &&
      Find(module, "SSL_CTX_set_default_verify_paths", tls.ctx_set_default_verify_paths, error) &&
      Find(module, "SSL_CTX_set_verify", tls.ctx_set_verify, error) &&
      Find(module, "SSL_CTX_ctrl", tls.ctx_ctrl, error) &&
      Find(module, "SSL_new", tls.ssl_new, error) &&
      Find(module, "SSL_free", tls.ssl_free, error) &&
      Find(module, "SSL_set_fd", tls.set_fd, error) && Find(module, "SSL_ctrl", tls.ctrl, error) &&
      Find(module, "SSL_set1_host", tls.set1_host, error) &&
      Find(module, "SSL_connect", tls.connect, error) &&
      Find(module, "SSL_read", tls.read, error) && Find(module, "SSL_write", tls.write, error) &&
      Find(module, "SSL_shutdown", tls.shutdown, error) &&
      Find(module, "SSL_get_error", tls.get_error, error) &&
      Find(module, "SSL_get_verify_result", tls.get_verify_result, error) &&
      Find(module, "SSL_get_version", tls.get_version, error) &&
      Find(module, "X509_verify_cert_error_string", tls.verify_cert_error_string, error) &&
      Find(module, "X509_get_default_cert_file", tls.default_cert_file, error) &&
      Find(module, "X509_get_default_cert_dir", tls.default_cert_dir, error) &&
      Find(module, "ERR_get_error", tls.err_get_error, error) &&
      Find(module, "ERR_reason_error_string", tls.err_reason_error_string, error) &&
      Find(module, "ERR_clear_error", tls.err_clear_error, error);
  // The module stays loaded for the life of the process, whatever the outcome.
}

std::mutex filesMutex;
// One entry per file ever asked for; map nodes never move, so handed-out pointers stay valid.
std::map<std::string, LoadedFile, std::less<>> files;

const LoadedFile& Entry(std::string_view file) {
  // The lock is held across Load, so two first requests for one file load it once; the second
  // waits and gets the stored result.
  std::lock_guard lock(filesMutex);
  auto it = files.find(file);
  if (it == files.end()) {
    it = files.emplace(std::string(file), LoadedFile{}).first;
    Load(file, it->second);
  }
  return it->second;
}

}  // namespace

const TlsLibrary* LoadTlsLibrary(std::string_view file) {
  const LoadedFile& entry = Entry(file);
  // Null whenever any lookup failed, even though the file itself opened.
  return entry.loaded ? &entry.tls : nullptr;
}

std::string LoadTlsLibraryError(std::string_view file) {
  return Entry(file).error;  // written once, when the file was first asked for
}

}  // namespace tarvelle
