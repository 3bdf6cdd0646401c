#pragma once
// A chain of network namespaces joined only to each other by veth pairs: the tracing host, then
// each router in order, then the destination. Every link is the /24 of the address at its far
// end; routers forward, send ICMP errors without rate limit (unless silent) and know the way
// back. The namespaces carry this process's id in their names; the destructor removes them, and
// a new topology first removes those left behind by test processes that no longer run.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvelle::test {

struct RouterNode {
  std::string address;  // the address facing the host, from which its ICMP errors come
  bool silent = false;  // forwards, but never sends an ICMP error
};

struct TopologyLayout {
  std::vector<RouterNode> routers;
  std::string target;
  // Lets the host's root user open datagram ICMP sockets (net.ipv4.ping_group_range).
  bool datagramIcmp = false;
};

class NetnsTopology {
 public:
  explicit NetnsTopology(const TopologyLayout& layout);
  ~NetnsTopology();
  NetnsTopology(const NetnsTopology&) = delete;
  NetnsTopology& operator=(const NetnsTopology&) = delete;

  // Empty when the topology was built; otherwise the command that failed.
  const std::string& Error() const { return error_; }
  const std::string& HostNamespace() const { return host_; }

  // Runs `body` in a child process inside the host namespace and hands back what it returns;
  // empty when the child could not enter the namespace or died.
  std::optional<std::string> RunInHost(const std::function<std::string()>& body) const;

  // Echo requests the destination has received so far.
  long TargetEchoRequests() const;

  // Debian's `traceroute -I -n` from the host: TTL to the answering address ("*" for none).
  std::map<int, std::string> Traceroute(int maxHops) const;

 private:
  bool Run(const std::string& command);

  std::vector<std::string> namespaces_;  // host, routers, target
  std::string host_;
  std::string targetNamespace_;
  std::string targetAddress_;
  std::string error_;
};

}  // namespace tarvelle::test
