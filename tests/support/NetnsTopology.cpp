/*
 * Builds the namespace chain by running ip and sysctl commands through Shell, removes it on
 * destruction, and inspects it from outside. Run keeps the first failing command in error_ and
 * refuses every later command, so the constructor runs on unchecked while Error() names the first
 * failure. Names are a stem plus "h", "r1" to "rN" and "t"; the stem carries the process id and a
 * per-process counter. RemoveLeftovers parses that stem back out to find namespaces of dead
 * processes. RunInHost, TargetEchoRequests and Traceroute reach the chain through the stored host
 * and target names.
 */
#include "tests/support/NetnsTopology.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "1-core/UniqueFd.h"
#include "tests/support/TestSupport.h"

namespace tarvelle::test {
namespace {

constexpr const char* kPrefix = "tvtopo";

std::string Subnet(const std::string& address) {
  return address.substr(0, address.rfind('.')) + ".0/24";
}

// The near end of a link: another address in the far end's /24.
std::string NearEnd(const std::string& farAddress) {
  std::string base = farAddress.substr(0, farAddress.rfind('.') + 1);
  return base + (farAddress == base + "254" ? "253" : "254");
}

// Namespaces named "tvtopo<pid>-..." whose process is gone are leftovers of a crashed run.
void RemoveLeftovers() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(kPrefix, 0) != 0)
      continue;
    // atol reads the digits after the prefix and stops at "-": "tvtopo1234-2h" gives 1234, and a
    // name without digits gives 0 and is skipped.
    pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + std::strlen(kPrefix)));
    // Signal 0 only probes for the process; ESRCH means it is gone, while EPERM (alive under
    // another user) keeps the namespace.
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
      Shell("ip netns del " + name + " >/dev/null 2>&1");
    }
  }
}

}  // namespace

bool NetnsTopology::Run(const std::string& command) {
  // After the first failure every call is a no-op returning false.
  if (!error_.empty())
    return false;
  if (!Shell(command + " >/dev/null 2>&1"))
    error_ = "failed: " + command;
  return error_.empty();
}

NetnsTopology::NetnsTopology(const TopologyLayout& layout) : targetAddress_(layout.target) {
  RemoveLeftovers();
  // The atomic counter keeps stems distinct for topologies built in one process, also from several
  // threads.
  static std::atomic<int> counter{0};
  std::string stem = kPrefix + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  std::size_t routers = layout.routers.size();
  namespaces_.push_back(stem + "h");
  for (std::size_t i = 1; i <= routers; ++i)
    namespaces_.push_back(stem + "r" + std::to_string(i));
  namespaces_.push_back(stem + "t");
  host_ = namespaces_.front();
  targetNamespace_ = namespaces_.back();

  // Node j and node j + 1 share link j; `far[j]` is node j + 1's address on it.
  std::vector<std::string> far;
  for (const RouterNode& router : layout.routers)
    far.push_back(router.address);
  // With two routers far = {r1, r2, target}: link 0 joins host and r1, link 1 joins r1 and r2, and
  // link 2 joins r2 and the target.
  far.push_back(layout.target);

  for (const std::string& ns : namespaces_) {
    // Without the namespace nothing below can work; the destructor still tries to delete every
    // name.
    if (!Run("ip netns add " + ns))
      return;
    Run("ip -n " + ns + " link set lo up");
  }
  // "0 0" allows group 0 only, that is root; "1 0" is an empty range that allows nobody.
  Run("ip netns exec " + host_ + " sysctl -qw net.ipv4.ping_group_range='" +
      (layout.datagramIcmp ? "0 0" : "1 0") + "'");
  for (std::size_t j = 0; j < far.size(); ++j) {
    const std::string& near = namespaces_[j];
    const std::string& next = namespaces_[j + 1];
    // The nearer node's end is always named east and the farther node's end west, so each router
    // holds one of each.
    Run("ip link add east netns " + near + " type veth peer name west netns " + next);
    Run("ip -n " + near + " addr add " + NearEnd(far[j]) + "/24 dev east");
    Run("ip -n " + next + " addr add " + far[j] + "/24 dev west");
    Run("ip -n " + near + " link set east up");
    Run("ip -n " + next + " link set west up");
  }
  // The target answers through its neighbour's address on the last link.
  Run("ip -n " + host_ + " route add default via " + far[0]);
  Run("ip -n " + targetNamespace_ + " route add default via " + NearEnd(far.back()));
  for (std::size_t i = 1; i <= routers; ++i) {
    const std::string& ns = namespaces_[i];
    Run("ip netns exec " + ns + " sysctl -qw net.ipv4.ip_forward=1 net.ipv4.icmp_ratelimit=0");
    // The last router reaches the target's /24 directly, so it needs no default route.
    if (i < routers)
      Run("ip -n " + ns + " route add default via " + far[i]);
    // Back towards the host: every link before the previous one lies behind the previous router.
    for (std::size_t k = 0; k + 1 < i; ++k) {
      // For router 3, links 0 and 1 are routed via router 2's address on link 2; link 2 itself is
      // attached directly.
      Run("ip -n " + ns + " route add " + Subnet(far[k]) + " via " + NearEnd(far[i - 1]));
    }
    if (layout.routers[i - 1].silent) {
      // What the router itself sends finds no route; what it forwards still does.
      Run("ip -n " + ns + " rule add iif lo table 100 pref 100");
      Run("ip -n " + ns + " route add unreachable default table 100");
    }
  }
}

NetnsTopology::~NetnsTopology() {
  for (const std::string& ns : namespaces_)
    Shell("ip netns del " + ns + " >/dev/null 2>&1");
}

std::optional<std::string> NetnsTopology::RunInHost(
    const std::function<std::string()>& body) const {
  auto enter = [this] {
    // This runs in the child, so only the child switches namespaces.
    UniqueFd ns(::open(("/run/netns/" + host_).c_str(), O_RDONLY | O_CLOEXEC));
    return ns && ::setns(ns.get(), CLONE_NEWNET) == 0;
  };
  return RunInChild(enter, body);
}

long NetnsTopology::TargetEchoRequests() const {
  ProcessResult snmp =
      RunProcess({"ip", "netns", "exec", targetNamespace_, "cat", "/proc/net/snmp"});
  // Two "Icmp:" lines: the column names, then the values.
  std::istringstream lines(snmp.out);
  std::string line;
  std::vector<std::string> names;
  // The values line follows the names line; the number under InEchos is returned, or -1 when there
  // is no such column.
  while (std::getline(lines, line)) {
    if (line.rfind("Icmp:", 0) != 0)
      continue;
    std::istringstream words(line.substr(5));
    std::vector<std::string> fields;
    for (std::string word; words >> word;)
      fields.push_back(word);
    if (names.empty()) {
      names = fields;
      continue;
    }
    for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) {
      if (names[i] == "InEchos")
        return std::stol(fields[i]);
    }
  }
  return -1;
}

std::map<int, std::string> NetnsTopology::Traceroute(int maxHops) const {
  ProcessResult run = RunProcess({"ip", "netns", "exec", host_, "traceroute", "-I", "-n", "-q", "1",
                                  "-w", "1", "-m", std::to_string(maxHops), targetAddress_});
  std::map<int, std::string> hops;
  std::istringstream lines(run.out);
  std::string line;
  // The first line is the header.
  std::getline(lines, line);  // "traceroute to ..."
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    int ttl = 0;
    std::string address;
    if (words >> ttl >> address)
      hops[ttl] = address;
  }
  return hops;
}

}  // namespace tarvelle::test
