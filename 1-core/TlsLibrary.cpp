/*
 * Opens a TLS library on demand with dlopen and looks up each of TlsLibrary's entry points in it
 * by name. A process-wide map, guarded by a mutex, keeps one entry per file name asked for. Each
 * file is therefore opened at most once, and its outcome is reused on every later call. A table is
 * handed out only when every symbol was found.
 */
#include "1-core/TlsLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace tarvelle {
namespace {

// loaded stays false until every lookup has succeeded, so a partly filled table is never handed
// out.
struct LoadedFile {
  TlsLibrary tls{};
  bool loaded = false;
};

// Casts dlsym's void* to the exact function-pointer type of the TlsLibrary member it fills.
template <typename Function>
bool Find(void* module, const char* name, Function& out) {
  // A handle's lookup also searches the libraries it brought in: libcrypto for ERR_ and X509_.
  out = reinterpret_cast<Function>(::dlsym(module, name));
  return out != nullptr;
}

void Load(std::string_view file, LoadedFile& into) {
  std::string name(file);
  // RTLD_NOW resolves all references at load, so a missing dependency fails here rather than at a
  // later call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
  void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr)
    return;
  TlsLibrary& tls = into.tls;
  // The && chain stops at the first missing symbol; later members stay null from the
  // value-initialized table.
  into.loaded =
      Find(module, "TLS_client_method", tls.client_method) &&
      Find(module, "SSL_CTX_new", tls.ctx_new) && Find(module, "SSL_CTX_free", tls.ctx_free) &&
      Find(module, "SSL_CTX_set_default_verify_paths", tls.ctx_set_default_verify_paths) &&
      Find(module, "SSL_CTX_set_verify", tls.ctx_set_verify) &&
      Find(module, "SSL_CTX_ctrl", tls.ctx_ctrl) && Find(module, "SSL_new", tls.ssl_new) &&
      Find(module, "SSL_free", tls.ssl_free) && Find(module, "SSL_set_fd", tls.set_fd) &&
      Find(module, "SSL_ctrl", tls.ctrl) && Find(module, "SSL_set1_host", tls.set1_host) &&
      Find(module, "SSL_connect", tls.connect) && Find(module, "SSL_read", tls.read) &&
      Find(module, "SSL_write", tls.write) && Find(module, "SSL_shutdown", tls.shutdown) &&
      Find(module, "SSL_get_error", tls.get_error) &&
      Find(module, "SSL_get_verify_result", tls.get_verify_result) &&
      Find(module, "SSL_get_version", tls.get_version) &&
      Find(module, "X509_verify_cert_error_string", tls.verify_cert_error_string) &&
      Find(module, "X509_get_default_cert_file", tls.default_cert_file) &&
      Find(module, "X509_get_default_cert_dir", tls.default_cert_dir) &&
      Find(module, "ERR_get_error", tls.err_get_error) &&
      Find(module, "ERR_reason_error_string", tls.err_reason_error_string) &&
      Find(module, "ERR_clear_error", tls.err_clear_error);
  // The module stays loaded for the life of the process, whatever the outcome.
}

std::mutex filesMutex;
// One entry per file ever asked for; map nodes never move, so handed-out pointers stay valid.
std::map<std::string, LoadedFile, std::less<>> files;

// The mutex is held across Load, so two threads asking for the same file load it once. A failed
// load is remembered too, and never tried again.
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

const TlsLibrary* LoadTlsLibrary(std::string_view file) {
  const LoadedFile& entry = Entry(file);
  // nullptr whenever any symbol was missing or the file could not be opened.
  return entry.loaded ? &entry.tls : nullptr;
}

}  // namespace tarvelle
