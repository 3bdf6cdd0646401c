#pragma once
// One TLS client session over a connected non-blocking socket, driven step by step: every call
// returns at once, saying it is done or which readiness of the socket it waits for, so the caller
// sleeps in the event pump and bounds each step with its own deadline.
//
// The server's certificate chain is verified against OpenSSL's default trust store (so
// SSL_CERT_FILE and SSL_CERT_DIR point it elsewhere) and must name `host`: a host name, also sent
// as SNI, or an address, checked against the certificate's addresses. TLS 1.2 is the oldest
// version accepted. Writing never raises SIGPIPE, whatever the program's handler.
//
// Reading the system's bundle of authorities costs about 35 ms of CPU, so sessions share one
// context that keeps it; a new one is made when the bundle file changes or the variables name
// other places, so a running program trusts a renewed bundle at its next mail.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "1-core/TlsLibrary.h"

namespace tarvelle {

class TlsSession {
 public:
  enum class Io { Done, WantRead, WantWrite, Closed, Failed };

  // A session ready for Handshake(); nullptr with `error` set when libssl cannot be loaded (the
  // text names the file) or the session cannot be set up.
  static std::unique_ptr<TlsSession> Start(int fd, const std::string& host, std::string& error,
                                           std::string_view libraryFile = kTlsLibraryFile);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Done once the server is verified; Failed says why in Failure(); Closed when the peer hung up.
  Io Handshake();
  // Done with `got` bytes (at least one); Closed at the peer's end of the stream.
  Io Read(char* buffer, std::size_t size, std::size_t& got);
  // Done once all of `bytes` went out. After WantRead or WantWrite, call again with the same bytes.
  Io Write(std::string_view bytes);
  // Says goodbye (close_notify) once, without waiting for an answer.
  void Shutdown();

  // After a failed handshake: why, in the log's language, with OpenSSL's own words in brackets.
  const std::string& Failure() const { return failure_; }
  // After a failed handshake: the server's certificate was refused (not a handshake cut short).
  bool CertificateRefused() const { return certificateRefused_; }
  // "TLSv1.3" and the like, once the handshake is done.
  std::string Version() const;

 private:
  TlsSession(const TlsLibrary& tls, SSL* ssl, std::string host);
  Io Outcome(int result);
  void DescribeFailure();

  const TlsLibrary& tls_;
  SSL* ssl_;  // holds its own reference to the shared context
  std::string host_;
  std::string failure_;
  bool shutDown_ = false;
  bool certificateRefused_ = false;
};

}  // namespace tarvelle
