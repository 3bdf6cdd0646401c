/*
 * Runs one TLS client connection over a socket the caller already holds. Start binds a new SSL to
 * the descriptor using a shared context: peer verification on, default trust paths, TLS 1.2
 * minimum. The context is rebuilt whenever the trust store's names or its file's identity, size or
 * time change. Handshake, Read and Write each clear the error queue first and map OpenSSL's result
 * to Io, where WantRead or WantWrite asks the caller to wait on the socket and call again. A
 * failed handshake leaves a message in failure_. Each call that can write to the socket runs with
 * SIGPIPE blocked for the calling thread.
 */
#include "1-core/TlsSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace tarvelle {
namespace {

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the peer is gone. The
// signal is directed at the writing thread, so blocking it here and taking back one that this
// call raised leaves the program's own handling untouched.
class NoSigpipe {
 public:
  // Records whether SIGPIPE was pending before blocking it, so the destructor consumes only a
  // signal raised during the guarded call.
  NoSigpipe() {
    ::sigemptyset(&pipe_);
    ::sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    ::sigpending(&pending);
    wasPending_ = ::sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~NoSigpipe() {
    sigset_t pending;
    ::sigpending(&pending);
    // A zero timeout makes sigtimedwait take the pending signal without waiting. Without this,
    // restoring the old mask would deliver it.
    if (!wasPending_ && ::sigismember(&pending, SIGPIPE) == 1) {
      timespec now{};
      ::sigtimedwait(&pipe_, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

// What the trust store is read from, as far as the program can tell without reading it.
struct TrustStoreKey {
  std::string file, dir;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const TrustStoreKey& other) const {
    return file == other.file && dir == other.dir && device == other.device &&
           inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

// SSL_CERT_FILE and SSL_CERT_DIR override the library's built-in names, as they do for OpenSSL's
// default verify paths. Only the file is stat'ed, so a change inside the directory leaves the key
// equal. A missing file leaves the identity fields zero.
TrustStoreKey CurrentTrustStore(const TlsLibrary& tls) {
  TrustStoreKey key;
  const char* file = std::getenv("SSL_CERT_FILE");
  const char* dir = std::getenv("SSL_CERT_DIR");
  key.file = file != nullptr ? file : tls.default_cert_file();
  key.dir = dir != nullptr ? dir : tls.default_cert_dir();
  struct stat info {};
  if (::stat(key.file.c_str(), &info) == 0) {
    key.device = info.st_dev;
    key.inode = info.st_ino;
    key.size = info.st_size;
    key.modified = info.st_mtim;
  }
  return key;
}

// The context for the trust store as it is now; nullptr when none can be made. Sessions made
// from a context that is later replaced keep it alive through their own reference.
SSL_CTX* SharedContext(const TlsLibrary& tls) {
  // These statics are shared by every session in the process and are touched only under the mutex.
  static std::mutex mutex;
  static TrustStoreKey key;
  static SSL_CTX* context = nullptr;
  std::lock_guard lock(mutex);
  TrustStoreKey now = CurrentTrustStore(tls);
  if (context != nullptr && now == key)
    return context;
  SSL_CTX* made = tls.ctx_new(tls.client_method());
  if (made == nullptr)
    return nullptr;
  // SSL_VERIFY_PEER without a callback makes the handshake fail on an unverifiable chain;
  // get_verify_result later tells why.
  tls.ctx_set_verify(made, SSL_VERIFY_PEER, nullptr);
  if (tls.ctx_set_default_verify_paths(made) != 1 ||
      tls.ctx_ctrl(made, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1) {
    tls.ctx_free(made);
    return nullptr;
  }
  // Freeing the old context drops only this function's reference to it.
  if (context != nullptr)
    tls.ctx_free(context);
  context = made;
  key = std::move(now);
  return context;
}

// The buffer fits the larger IPv6 form; only whether either parse succeeds matters.
bool IsAddress(const std::string& host) {
  unsigned char bytes[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

}  // namespace

std::unique_ptr<TlsSession> TlsSession::Start(int fd, const std::string& host, std::string& error,
                                              std::string_view libraryFile) {
  const TlsLibrary* tls = LoadTlsLibrary(libraryFile);
  if (tls == nullptr) {
    error = "無法載入 " + std::string(libraryFile);
    return nullptr;
  }
  // Set before the steps that can fail, so each early return carries a reason; it is cleared on
  // success.
  error = "無法建立 TLS 工作階段";
  tls->err_clear_error();
  SSL_CTX* context = SharedContext(*tls);
  SSL* ssl = nullptr;
  // Short-circuiting stops at the first failing step, and ssl is assigned inside the condition so
  // that the cleanup below can free it.
  bool ready = context != nullptr && (ssl = tls->ssl_new(context)) != nullptr &&
               tls->set_fd(ssl, fd) == 1 && tls->set1_host(ssl, host.c_str()) == 1;
  // SNI carries names only, never addresses.
  if (ready && !IsAddress(host)) {
    ready = tls->ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                      const_cast<char*>(host.c_str())) == 1;
  }
  if (!ready) {
    // Only the SSL is freed; the context stays shared.
    if (ssl != nullptr)
      tls->ssl_free(ssl);
    return nullptr;
  }
  error.clear();
  return std::unique_ptr<TlsSession>(new TlsSession(*tls, ssl, host));
}

TlsSession::TlsSession(const TlsLibrary& tls, SSL* ssl, std::string host)
    : tls_(tls), ssl_(ssl), host_(std::move(host)) {}

TlsSession::~TlsSession() {
  tls_.ssl_free(ssl_);
}

// Every other result, including SSL_ERROR_SYSCALL and SSL_ERROR_SSL, becomes Failed.
TlsSession::Io TlsSession::Outcome(int result) {
  switch (tls_.get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
      return Io::WantRead;
    case SSL_ERROR_WANT_WRITE:
      return Io::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
      return Io::Closed;
    default:
      return Io::Failed;
  }
}

// Called again after WantRead or WantWrite once the socket is ready. Only Closed and Failed
// produce a failure text.
TlsSession::Io TlsSession::Handshake() {
  NoSigpipe guard;
  tls_.err_clear_error();
  int result = tls_.connect(ssl_);
  if (result == 1)
    return Io::Done;
  Io io = Outcome(result);
  if (io == Io::Closed || io == Io::Failed)
    DescribeFailure();
  return io;
}

void TlsSession::DescribeFailure() {
  long verify = tls_.get_verify_result(ssl_);
  // A result other than X509_V_OK marks the certificate as refused. The message is chosen by
  // cause, with OpenSSL's own text appended in parentheses.
  if (verify != X509_V_OK) {
    certificateRefused_ = true;
    switch (verify) {
      case X509_V_ERR_CERT_HAS_EXPIRED:
        failure_ = "伺服器的憑證已過期";
        break;
      case X509_V_ERR_CERT_NOT_YET_VALID:
        failure_ = "伺服器的憑證尚未生效";
        break;
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH:
        failure_ = "伺服器的憑證不屬於 " + host_;
        break;
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        failure_ = "伺服器的憑證由不受信任的憑證機構簽發";
        break;
      case X509_V_ERR_CERT_REVOKED:
        failure_ = "伺服器的憑證已被撤銷";
        break;
      default:
        failure_ = "伺服器的憑證無法驗證";
        break;
    }
    failure_ += std::string(" (") + tls_.verify_cert_error_string(verify) + ")";
    return;
  }
  // The first error queued is where it went wrong; what follows is how it travelled up.
  unsigned long first = tls_.err_get_error();
  // Drains the remaining entries so the queue is left empty.
  while (tls_.err_get_error() != 0) {
  }
  const char* reason = first != 0 ? tls_.err_reason_error_string(first) : nullptr;
  failure_ =
      reason != nullptr ? std::string("交握失敗 (") + reason + ")" : "交握失敗 (伺服器中斷了連線)";
}

TlsSession::Io TlsSession::Read(char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  NoSigpipe guard;
  tls_.err_clear_error();
  // Clamped to int, so a buffer over INT_MAX bytes reads at most INT_MAX bytes in one call.
  int n = tls_.read(ssl_, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
  if (n > 0) {
    got = static_cast<std::size_t>(n);
    return Io::Done;
  }
  // Zero or negative results go through get_error; got stays 0.
  return Outcome(n);
}

TlsSession::Io TlsSession::Write(std::string_view bytes) {
  if (bytes.empty())
    return Io::Done;
  // Refused outright, because SSL_write takes an int length.
  if (bytes.size() > INT_MAX)
    return Io::Failed;
  NoSigpipe guard;
  tls_.err_clear_error();
  // Without partial writes a success means every byte went out.
  int n = tls_.write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
  return n > 0 ? Io::Done : Outcome(n);
}

void TlsSession::Shutdown() {
  // A repeated call returns at once. A single SSL_shutdown sends the close notification without
  // waiting for the peer's reply, and the queue is cleared so no error it raised is read later.
  if (shutDown_)
    return;
  shutDown_ = true;
  NoSigpipe guard;
  tls_.err_clear_error();
  tls_.shutdown(ssl_);
  tls_.err_clear_error();
}

std::string TlsSession::Version() const {
  const char* version = tls_.get_version(ssl_);
  // A null version gives an empty string.
  return version != nullptr ? version : "";
}

}  // namespace tarvelle
