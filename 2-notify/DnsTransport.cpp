#include "2-notify/DnsTransport.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "1-core/UniqueFd.h"
#include "2-notify/DnsMessage.h"

namespace tarvelle {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kUdpAnswerBytes = 4096;
constexpr int kUdpTransmissions = 4;
constexpr std::chrono::milliseconds kFirstResend{1000};
// Beyond this, a message goes over TCP at once: without EDNS a server may refuse a longer one over
// UDP, and a fragmented datagram is often dropped on the way.
constexpr std::size_t kUdpMessageBytes = 512;
// Datagrams read at one wake-up: a socket flooded with strangers' datagrams still lets the
// exchange see its deadline.
constexpr int kDatagramsPerWake = 16;

// The answer to `message`: a response with its id (the socket, connected, hears only the server).
bool Answers(std::span<const std::uint8_t> answer, std::span<const std::uint8_t> message) {
  return answer.size() >= kDnsHeaderSize && answer[0] == message[0] && answer[1] == message[1] &&
         (answer[2] & 0x80) != 0;
}

bool Truncated(std::span<const std::uint8_t> answer) {
  return (answer[2] & (kDnsFlagTruncated >> 8)) != 0;
}

enum class Heard { Nothing, Answer, Refused };

Heard ReadDatagrams(int fd, std::span<const std::uint8_t> message,
                    std::vector<std::uint8_t>& answer) {
  for (int read = 0; read < kDatagramsPerWake; ++read) {
    std::array<std::uint8_t, kUdpAnswerBytes> buffer;
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      // The server's host said no one listens on that port.
      return errno == ECONNREFUSED ? Heard::Refused : Heard::Nothing;
    }
    std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(got));
    if (Answers(datagram, message)) {
      answer.assign(datagram.begin(), datagram.end());
      return Heard::Answer;
    }
  }
  return Heard::Nothing;
}

DnsExchangeResult OverUdp(EventPump& pump, const SocketAddress& server,
                          std::span<const std::uint8_t> message, SteadyClock::time_point deadline) {
  DnsExchangeResult result;
  UniqueFd socket(::socket(server.family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  // Connected: the kernel keeps other senders' datagrams away and reports a closed port.
  if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&server.storage),
                           server.length) != 0) {
    result.error = "cannot reach the server";
    return result;
  }
  Heard heard = Heard::Nothing;
  std::chrono::milliseconds wait = kFirstResend;
  for (int sent = 0; heard == Heard::Nothing && SteadyClock::now() < deadline;) {
    SteadyClock::time_point resend = deadline;
    if (sent < kUdpTransmissions) {
      // A failed send is one more lost datagram; the next resend tries again.
      (void)::send(socket.get(), message.data(), message.size(), MSG_NOSIGNAL);
      ++sent;
      if (sent < kUdpTransmissions)
        resend = std::min(deadline, SteadyClock::now() + wait);
      wait *= 2;
    }
    while (heard == Heard::Nothing && SteadyClock::now() < resend &&
           WaitForSocket(pump, socket.get(), kSocketReadable, resend))
      heard = ReadDatagrams(socket.get(), message, result.answer);
  }
  result.answered = heard == Heard::Answer;
  if (heard == Heard::Refused)
    result.error = "connection refused";
  else if (heard == Heard::Nothing)
    result.error = "no answer in time";
  return result;
}

bool SendAll(EventPump& pump, int fd, std::span<const std::uint8_t> bytes,
             SteadyClock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return false;
    if (!WaitForSocket(pump, fd, kSocketWritable, deadline))
      return false;
  }
  return true;
}

// Exactly `size` bytes into `out`; false at the end of the stream, an error or the deadline.
bool ReceiveAll(EventPump& pump, int fd, std::size_t size, std::vector<std::uint8_t>& out,
                SteadyClock::time_point deadline) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(fd, out.data() + got, size - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0)
      return false;
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return false;
    if (!WaitForSocket(pump, fd, kSocketReadable, deadline))
      return false;
  }
  return true;
}

DnsExchangeResult OverTcp(EventPump& pump, const SocketAddress& server,
                          std::span<const std::uint8_t> message,
                          std::chrono::milliseconds connectLimit,
                          SteadyClock::time_point deadline) {
  DnsExchangeResult result;
  UniqueFd fd(::socket(server.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    result.error = "cannot make a socket";
    return result;
  }
  const SteadyClock::time_point connectDeadline =
      std::min(deadline, SteadyClock::now() + connectLimit);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&server.storage), server.length) != 0) {
    int error = errno;
    if (error == EINPROGRESS) {
      socklen_t size = sizeof error;
      if (!WaitForSocket(pump, fd.get(), kSocketWritable, connectDeadline))
        error = ETIMEDOUT;
      else if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    }
    if (error != 0) {
      result.error = error == ETIMEDOUT ? "no TCP connection in time" : "TCP connection refused";
      return result;
    }
  }
  std::vector<std::uint8_t> framed;
  AppendU16(framed, static_cast<std::uint16_t>(message.size()));
  framed.insert(framed.end(), message.begin(), message.end());
  std::vector<std::uint8_t> length;
  // A server may send something else first (RFC 7766 allows no other message on this connection
  // but the answer); whatever is not the answer to this message is passed over.
  if (SendAll(pump, fd.get(), framed, deadline)) {
    // A peer that keeps sending other messages still ends at the deadline.
    while (SteadyClock::now() < deadline && ReceiveAll(pump, fd.get(), 2, length, deadline) &&
           ReceiveAll(pump, fd.get(), static_cast<std::size_t>(length[0] << 8 | length[1]),
                      result.answer, deadline)) {
      if (Answers(result.answer, message)) {
        result.answered = true;
        return result;
      }
    }
  }
  result.answer.clear();
  result.error = "the TCP connection ended without an answer";
  return result;
}

}  // namespace

DnsExchangeResult ExchangeDnsMessage(EventPump& pump, const SocketAddress& server,
                                     std::span<const std::uint8_t> message,
                                     std::chrono::milliseconds connectLimit,
                                     SteadyClock::time_point deadline) {
  if (message.size() < kDnsHeaderSize || message.size() > 65535)
    return {.answered = false, .answer = {}, .error = "message too large"};
  if (message.size() > kUdpMessageBytes)
    return OverTcp(pump, server, message, connectLimit, deadline);
  DnsExchangeResult result = OverUdp(pump, server, message, deadline);
  if (!result.answered || !Truncated(result.answer))
    return result;
  return OverTcp(pump, server, message, connectLimit, deadline);
}

}  // namespace tarvelle
