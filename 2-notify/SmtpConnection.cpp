#include "2-notify/SmtpConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "1-core/HostResolver.h"
#include "1-core/TlsLibrary.h"

namespace tarvelle {

using SteadyClock = std::chrono::steady_clock;

namespace {

std::uint32_t EventsFor(TlsSession::Io io) {
  return io == TlsSession::Io::WantWrite ? kSocketWritable : kSocketReadable;
}

bool IsWait(TlsSession::Io io) {
  return io == TlsSession::Io::WantRead || io == TlsSession::Io::WantWrite;
}

}  // namespace

SmtpConnection::~SmtpConnection() {
  CloseSocket();
}

void SmtpConnection::Report(std::string_view text) {
  if (sink_ != nullptr)
    sink_->OnStatus(std::string(text));
}

SteadyClock::time_point SmtpConnection::StepDeadline(std::chrono::milliseconds limit) const {
  return std::min(SteadyClock::now() + limit, dialogueDeadline_);
}

bool SmtpConnection::Open(const std::string& host, std::uint16_t port, bool willStartTls) {
  Close();
  CloseSocket();
  dialogueDeadline_ = SteadyClock::now() + timeouts_.dialogue;
  lines_ = SmtpLineSplitter();
  host_ = host;
  if (willStartTls && LoadTlsLibrary() == nullptr) {
    Report("TLS 加密連線失敗：無法載入 " + std::string(kTlsLibraryFile));
    return false;
  }
  if (!Connect(host, port))
    return false;
  connected_ = true;
  if (sink_ != nullptr)
    sink_->OnConnected();
  Report("Connected to SMTP host");
  return true;
}

bool SmtpConnection::Connect(const std::string& host, std::uint16_t port) {
  SteadyClock::time_point deadline = StepDeadline(timeouts_.connect);
  std::vector<SocketAddress> addresses = ResolveHost(pump_, host, port, AF_UNSPEC, deadline);
  bool created = addresses.empty();  // nothing to create a socket for is a connect failure
  for (const SocketAddress& address : addresses) {
    UniqueFd fd(::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
      continue;
    created = true;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) !=
        0) {
      if (errno != EINPROGRESS)
        continue;
      if (!WaitForSocket(pump_, fd.get(), kSocketWritable, deadline))
        continue;
      int error = 0;
      socklen_t size = sizeof error;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        continue;
      }
    }
    socket_ = std::move(fd);
    return true;
  }
  Report(created ? "無法連線到遠端伺服器" : "無法建立通訊端");
  return false;
}

bool SmtpConnection::StartTls() {
  lines_ = SmtpLineSplitter();
  certificateRefused_ = false;
  std::string error;
  tls_ = TlsSession::Start(socket_.get(), host_, error);
  if (!tls_) {
    Report("TLS 加密連線失敗：" + error);
    return false;
  }
  SteadyClock::time_point deadline = StepDeadline(timeouts_.reply);
  for (;;) {
    TlsSession::Io io = tls_->Handshake();
    if (io == TlsSession::Io::Done) {
      Report("已建立 TLS 加密連線 (" + tls_->Version() + ")");
      return true;
    }
    if (IsWait(io) && WaitForSocket(pump_, socket_.get(), EventsFor(io), deadline))
      continue;
    std::string why = IsWait(io) ? "伺服器未在時限內完成交握" : tls_->Failure();
    certificateRefused_ = !IsWait(io) && tls_->CertificateRefused();
    tls_.reset();
    Report("TLS 加密連線失敗：" + why);
    return false;
  }
}

SmtpReply SmtpConnection::ReadReply(std::optional<std::chrono::milliseconds> limit) {
  reply_.Reset();
  std::string line;
  while (ReadLine(line, limit.value_or(timeouts_.reply))) {
    SmtpReplyAssembler::Step step = reply_.AddLine(line);
    if (step == SmtpReplyAssembler::Step::Complete)
      return {.code = ReplyCode(reply_.Text()), .text = reply_.Text()};
    if (step == SmtpReplyAssembler::Step::TooManyLines)
      break;
  }
  // A reply cut short is no reply: its first line alone must not pass for the server's answer.
  return {.code = 0, .text = reply_.Text()};
}

bool SmtpConnection::ReadLine(std::string& line, std::chrono::milliseconds limit) {
  line.clear();
  SteadyClock::time_point deadline = StepDeadline(limit);
  if (SteadyClock::now() >= deadline)
    return false;
  for (;;) {
    switch (lines_.NextLine(line)) {
      case SmtpLineSplitter::Result::Line:
        Report(line);
        return true;
      case SmtpLineSplitter::Result::TooLong:
        return false;
      case SmtpLineSplitter::Result::NeedMore:
        break;
    }
    if (!socket_)
      return false;
    char buffer[1024];
    std::uint32_t wait = 0;
    long n = Receive(buffer, sizeof buffer, wait);
    if (n > 0) {
      lines_.Append(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0 || !WaitForSocket(pump_, socket_.get(), wait, deadline))
      return false;
  }
}

long SmtpConnection::Receive(char* buffer, std::size_t size, std::uint32_t& wait) {
  if (tls_) {
    std::size_t got = 0;
    TlsSession::Io io = tls_->Read(buffer, size, got);
    if (io == TlsSession::Io::Done)
      return static_cast<long>(got);
    wait = EventsFor(io);
    return IsWait(io) ? -1 : 0;
  }
  for (;;) {
    ssize_t n = ::recv(socket_.get(), buffer, size, MSG_DONTWAIT);
    if (n >= 0)
      return n;
    if (errno == EINTR)
      continue;
    wait = kSocketReadable;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
  }
}

void SmtpConnection::SendLine(std::string_view text, std::optional<std::string_view> echo) {
  if (IsConnectionDead() || !SendAll(std::string(text) + "\r\n")) {
    CloseSocket();
    Report("無法傳遞回應，中斷連線");
    return;
  }
  Report(echo.value_or(text));
}

bool SmtpConnection::SendAll(std::string_view bytes) {
  while (tls_) {
    TlsSession::Io io = tls_->Write(bytes);
    if (io == TlsSession::Io::Done)
      return true;
    if (!IsWait(io) ||
        !WaitForSocket(pump_, socket_.get(), EventsFor(io), StepDeadline(timeouts_.reply))) {
      return false;
    }
  }
  while (!bytes.empty()) {
    ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return false;
    if (!WaitForSocket(pump_, socket_.get(), kSocketWritable, StepDeadline(timeouts_.reply))) {
      return false;
    }
  }
  return true;
}

bool SmtpConnection::IsConnectionDead() {
  if (!socket_)
    return true;
  pollfd fd{.fd = socket_.get(), .events = POLLIN, .revents = 0};
  if (::poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
    return false;
  char byte;
  ssize_t n = ::recv(socket_.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0)
    return false;
  if (n == 0)
    return true;
  return errno == ECONNRESET || errno == ECONNABORTED || errno == ENETRESET || errno == EINVAL;
}

std::string SmtpConnection::LocalAddressLiteral() const {
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  char text[INET6_ADDRSTRLEN] = {};
  if (socket_ && ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&local), &size) == 0) {
    if (local.ss_family == AF_INET &&
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&local)->sin_addr, text,
                    sizeof text) != nullptr) {
      return "[" + std::string(text) + "]";
    }
    if (local.ss_family == AF_INET6) {
      const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(&local)->sin6_addr;
      // An IPv4 address reached through an IPv6 socket is written as the IPv4 address it is.
      if (IN6_IS_ADDR_V4MAPPED(&address) &&
          ::inet_ntop(AF_INET, &address.s6_addr[12], text, sizeof text) != nullptr) {
        return "[" + std::string(text) + "]";
      }
      if (::inet_ntop(AF_INET6, &address, text, sizeof text) != nullptr)
        return "[IPv6:" + std::string(text) + "]";
    }
  }
  return "[127.0.0.1]";
}

void SmtpConnection::CloseSocket() {
  tls_.reset();
  socket_.Reset();
}

void SmtpConnection::Close() {
  if (!connected_)
    return;
  if (tls_)
    tls_->Shutdown();
  CloseSocket();
  connected_ = false;
  if (sink_ != nullptr)
    sink_->OnDisconnected();
}

}  // namespace tarvelle
