#pragma once
// IcmpTracer: one ICMP echo request at a time with a chosen TTL, its answer awaited through the
// event pump. Create() opens the echo handle: the unprivileged datagram ICMP socket when
// net.ipv4.ping_group_range admits the caller, otherwise a raw ICMP socket (root or CAP_NET_RAW).
// When neither opens, the tracer is not usable and sends nothing. Router errors arrive on the
// datagram socket's error queue (IP_RECVERR) or, on the raw socket, as ordinary packets.
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "1-core/EventPump.h"
#include "1-core/UniqueFd.h"
#include "2-detect/IcmpPacket.h"

namespace tarvelle {

enum class IcmpSocketKind { None, Datagram, Raw };

// Which sockets Create() may try; tests pick one to reach each path.
enum class IcmpSocketChoice { Any, DatagramOnly, RawOnly };

struct IcmpEchoReply {
  std::string address;       // the node that answered, dotted
  std::uint32_t status = 0;  // 0: echo reply from the destination; else ICMP type × 256 + code
  long roundTripMs = 0;
  int dataSize = 0;  // the request's data bytes that came back (see IcmpAnswer)
};

class IcmpTracer {
 public:
  explicit IcmpTracer(EventPump& pump, IcmpSocketChoice choice = IcmpSocketChoice::Any)
      : pump_(pump), choice_(choice) {}
  virtual ~IcmpTracer() = default;
  IcmpTracer(const IcmpTracer&) = delete;
  IcmpTracer& operator=(const IcmpTracer&) = delete;

  // Opens the echo handle. False when no ICMP socket can be opened.
  bool Create();
  IcmpSocketKind Kind() const { return kind_; }

  // Sends one echo request to `destination` with `ttl` and `data`, and waits at most `timeout`
  // (through the pump) for its answer. Returns the number of replies: 1 with `reply` filled, or
  // 0 on time-out, on a send error, or when the handle is not open.
  int SendEcho(in_addr destination, std::uint8_t ttl, std::span<const std::uint8_t> data,
               std::chrono::milliseconds timeout, IcmpEchoReply& reply);

  void Close();

 private:
  bool OpenDatagram();
  bool OpenRaw();
  // Reads what is waiting on the socket; the answer to `probe` when it is among it.
  std::optional<IcmpAnswer> ReadAnswer(const EchoProbe& probe);
  std::optional<IcmpAnswer> ReadErrorQueue(const EchoProbe& probe);

  EventPump& pump_;
  IcmpSocketChoice choice_;
  UniqueFd socket_;
  IcmpSocketKind kind_ = IcmpSocketKind::None;
  std::uint16_t identifier_ = 0;
  std::uint16_t sequence_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace tarvelle
