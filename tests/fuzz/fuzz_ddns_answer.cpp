// A dynamic-DNS answer as a server may send it, read for one to three hosts by each form of
// answer, and the same bytes read as a stored target's record (a settings file edited by hand):
// a stopping or retry verdict that names a host names one of the target's, a retry waits 5 or 30
// minutes, and a record's numbers stay within their bounds, so an edit can count them up.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "2-notify/DdnsServices.h"
#include "2-notify/DdnsTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvelle;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> allHosts = {"a.example.org", "b.example.org", "c.example.org"};
  for (std::size_t count = 1; count <= allHosts.size(); ++count) {
    std::vector<std::string> hosts(allHosts.begin(), allHosts.begin() + count);
    for (const DdnsService& service : AllDdnsServices()) {
      HttpResponse response;
      response.completed = true;
      response.status = 200;
      response.body = std::string(input);
      DdnsAnswer answer = ReadDdnsAnswer(service, response, hosts);
      if (!answer.host.empty() &&
          (count < 2 || std::find(hosts.begin(), hosts.end(), answer.host) == hosts.end())) {
        std::abort();
      }
      if (answer.verdict == DdnsVerdict::Retry && answer.retryMinutes != kDdnsRetryMinutes &&
          answer.retryMinutes != kDdnsServerTroubleMinutes) {
        std::abort();
      }
    }
  }
  DdnsTarget target;
  if (DecodeDdnsTarget("home", input, target)) {
    if (target.revision < 0 || target.revision > kMaxDdnsRevision || target.accepted < 0 ||
        target.accepted > kMaxDdnsRevision || target.retryAfter < 0) {
      std::abort();
    }
    CountDdnsEdit(target);
    if (target.revision == target.accepted)
      std::abort();
  }
  return 0;
}
