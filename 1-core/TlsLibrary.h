#pragma once
// libssl, loaded the first time a connection needs TLS. Linked outright, libssl and libcrypto add
// about 1.9 MiB resident to every process at start (Debian's OpenSSL 3.0), for a program whose
// groups may all be mailed on port 25; loaded on demand, they cost nothing until a group names a
// TLS port. Only the entry points Tarvelle uses are looked up (libcrypto's through libssl, which
// brings it along).
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>
#include <string_view>

namespace tarvelle {

inline constexpr std::string_view kTlsLibraryFile = "libssl.so.3";

struct TlsLibrary {
  decltype(&TLS_client_method) client_method;
  decltype(&SSL_CTX_new) ctx_new;
  decltype(&SSL_CTX_free) ctx_free;
  decltype(&SSL_CTX_set_default_verify_paths) ctx_set_default_verify_paths;
  decltype(&SSL_CTX_set_verify) ctx_set_verify;
  decltype(&SSL_CTX_ctrl) ctx_ctrl;
  decltype(&SSL_new) ssl_new;
  decltype(&SSL_free) ssl_free;
  decltype(&SSL_set_fd) set_fd;
  decltype(&SSL_ctrl) ctrl;
  decltype(&SSL_set1_host) set1_host;
  decltype(&SSL_connect) connect;
  decltype(&SSL_read) read;
  decltype(&SSL_write) write;
  decltype(&SSL_shutdown) shutdown;
  decltype(&SSL_get_error) get_error;
  decltype(&SSL_get_verify_result) get_verify_result;
  decltype(&SSL_get_version) get_version;
  decltype(&X509_verify_cert_error_string) verify_cert_error_string;
  decltype(&X509_get_default_cert_file) default_cert_file;
  decltype(&X509_get_default_cert_dir) default_cert_dir;
  decltype(&ERR_get_error) err_get_error;
  decltype(&ERR_reason_error_string) err_reason_error_string;
  decltype(&ERR_clear_error) err_clear_error;
};

// The library from `file`, loaded the first time that file is asked for; later calls give the
// same library, or nullptr again when it could not be loaded. A loaded library stays for the life
// of the process. Tests name a file that does not exist to see what a machine without libssl does.
const TlsLibrary* LoadTlsLibrary(std::string_view file = kTlsLibraryFile);

}  // namespace tarvelle
