#include "2-detect/IcmpTracer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
// After the libc headers, so the kernel's own definitions of the same structures stay out.
#include <linux/errqueue.h>
#include <linux/icmp.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "2-detect/DottedAddress.h"

namespace tarvelle {
namespace {

// Room for the largest IPv4 datagram, so no answer is ever cut short.
constexpr std::size_t kReceiveBufferSize = 65536;
// A busy raw socket sees every ICMP packet of the host; reading is paused after this many
// unrelated ones so the pump gets its turn.
constexpr int kReadsPerWake = 64;

bool SetIntOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

// Echo requests leave without the don't-fragment flag: the 4 KiB probe is fragmented on the way
// like any ordinary large ping.
bool SetCommonOptions(int fd) {
  return SetIntOption(fd, IPPROTO_IP, IP_MTU_DISCOVER, IP_PMTUDISC_DONT);
}

}  // namespace

bool IcmpTracer::Create() {
  Close();
  if (choice_ != IcmpSocketChoice::RawOnly && OpenDatagram())
    return true;
  if (choice_ != IcmpSocketChoice::DatagramOnly && OpenRaw())
    return true;
  return false;
}

bool IcmpTracer::OpenDatagram() {
  // Fails with EACCES unless net.ipv4.ping_group_range holds one of the caller's groups.
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (!fd || !SetIntOption(fd.get(), IPPROTO_IP, IP_RECVERR, 1) || !SetCommonOptions(fd.get())) {
    return false;
  }
  socket_ = std::move(fd);
  kind_ = IcmpSocketKind::Datagram;
  // The kernel puts its own identifier into each request and delivers only matching replies.
  identifier_ = 0;
  sequence_ = static_cast<std::uint16_t>(std::random_device{}());
  buffer_.resize(kReceiveBufferSize);
  return true;
}

bool IcmpTracer::OpenRaw() {
  UniqueFd fd(::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (!fd || !SetCommonOptions(fd.get()))
    return false;
  // Only the answers an echo request can get; the rest of the host's ICMP stays in the kernel.
  std::uint32_t wanted = 1u << kIcmpEchoReply;
  for (std::uint8_t type : kIcmpEchoErrors)
    wanted |= 1u << type;
  icmp_filter filter{};
  filter.data = ~wanted;
  ::setsockopt(fd.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);  // only an optimisation
  socket_ = std::move(fd);
  kind_ = IcmpSocketKind::Raw;
  std::random_device random;
  identifier_ = static_cast<std::uint16_t>(random());
  sequence_ = static_cast<std::uint16_t>(random());
  buffer_.resize(kReceiveBufferSize);
  return true;
}

void IcmpTracer::Close() {
  socket_.Reset();
  kind_ = IcmpSocketKind::None;
}

int IcmpTracer::SendEcho(in_addr destination, std::uint8_t ttl, std::span<const std::uint8_t> data,
                         std::chrono::milliseconds timeout, IcmpEchoReply& reply) {
  if (!socket_)
    return 0;
  // TTL 0 cannot be sent (the kernel refuses it), and is no probe anyway.
  if (ttl == 0 || !SetIntOption(socket_.get(), IPPROTO_IP, IP_TTL, ttl))
    return 0;

  EchoProbe probe{destination.s_addr, identifier_, ++sequence_};
  std::vector<std::uint8_t> request = BuildEchoRequest(probe.identifier, probe.sequence, data);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = destination;

  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  ssize_t sent;
  do {
    sent = ::sendto(socket_.get(), request.data(), request.size(), 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(request.size()))
    return 0;

  Clock::time_point deadline = start + std::max(timeout, std::chrono::milliseconds(0));
  for (;;) {
    if (std::optional<IcmpAnswer> answer = ReadAnswer(probe)) {
      reply.address = DottedAddress(in_addr{answer->source});
      reply.status = answer->status;
      reply.roundTripMs = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
      reply.dataSize = static_cast<int>(answer->dataSize);
      return 1;
    }
    if (Clock::now() >= deadline)
      return 0;
    WaitForSocket(pump_, socket_.get(), kSocketReadable, deadline);
  }
}

std::optional<IcmpAnswer> IcmpTracer::ReadAnswer(const EchoProbe& probe) {
  std::optional<IcmpAnswer> found;
  if (kind_ == IcmpSocketKind::Datagram)
    found = ReadErrorQueue(probe);
  for (int i = 0; i < kReadsPerWake && !found; ++i) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    ssize_t n = ::recvfrom(socket_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        break;
      continue;  // EINTR, or a pending socket error that this call has now taken
    }
    std::span<const std::uint8_t> bytes(buffer_.data(), static_cast<std::size_t>(n));
    found = kind_ == IcmpSocketKind::Raw ? MatchRawPacket(bytes, probe)
                                         : MatchDatagramReply(bytes, from.sin_addr.s_addr, probe);
  }
  // A socket error left pending would keep the socket "ready" and the wait from sleeping.
  int pending = 0;
  socklen_t pendingSize = sizeof pending;
  ::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &pending, &pendingSize);
  return found;
}

std::optional<IcmpAnswer> IcmpTracer::ReadErrorQueue(const EchoProbe& probe) {
  for (int i = 0; i < kReadsPerWake; ++i) {
    sockaddr_in original{};
    iovec part{buffer_.data(), buffer_.size()};
    alignas(cmsghdr) char control[512];
    msghdr message{};
    message.msg_name = &original;
    message.msg_namelen = sizeof original;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(socket_.get(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return std::nullopt;  // the queue is empty
    }
    // Only errors about a request to this destination; the payload is that request.
    if (original.sin_addr.s_addr != probe.destination)
      continue;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
        continue;
      sock_extended_err error{};
      sockaddr_in offender{};
      if (c->cmsg_len < CMSG_LEN(sizeof error + sizeof offender))
        continue;
      std::memcpy(&error, CMSG_DATA(c), sizeof error);
      std::memcpy(&offender, CMSG_DATA(c) + sizeof error, sizeof offender);
      if (error.ee_origin != SO_EE_ORIGIN_ICMP || offender.sin_family != AF_INET)
        continue;
      std::span<const std::uint8_t> quoted(buffer_.data(), static_cast<std::size_t>(n));
      if (auto answer = MatchQueuedError(quoted, error.ee_type, error.ee_code,
                                         offender.sin_addr.s_addr, probe)) {
        return answer;
      }
    }
  }
  return std::nullopt;
}

}  // namespace tarvelle
