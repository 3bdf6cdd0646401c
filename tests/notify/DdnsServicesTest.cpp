// The service table's requests, built apart from any network: what each service is sent for the
// addresses a check may find.
#include "2-notify/DdnsServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/notify/DdnsTestTarget.h"

namespace tarvelle {
namespace {

using test::Target;

// Each service's requests for the addresses a check may find: the IPv4 one alone (byte for byte
// the requests of a program that knows no IPv6 while "IPv6" is 0, even for a target that still has
// an IPv6 address from before), the IPv6 one alone (behind carrier-grade NAT: never with the IPv4
// address left for the service to take from the request), and both. With "IPv6" 1 and no IPv6
// address found, desec is told to keep the AAAA record the target has, which "myip" alone drops.
TEST(DdnsServices, EachServiceCarriesTheAddressesAsItDocumentsThem) {
  struct Case {
    std::string service;
    std::string server;  // custom: the template
    std::string v4Only, v6Only, both;
  };
  const std::string hosts = "hostname=a.example.org,b.example.org";
  const std::string noip = "https://dynupdate.no-ip.com/nic/update?" + hosts;
  const std::string dynu = "https://api.dynu.com/nic/update?" + hosts;
  const std::string desec = "https://update.dedyn.io/?" + hosts;
  const std::string he = "https://dyn.dns.he.net/nic/update?" + hosts;
  const std::string own = "https://ddns.example.test:443/nic/update?" + hosts;
  const std::string duck =
      "https://www.duckdns.org/update?domains=a.example.org,b.example.org&token=s3cr%26t%3Ax";
  const std::vector<Case> cases = {
      {"dyndns2", "", own + "&myip=61.2.3.4", own + "&myip=2001:db8::5",
       own + "&myip=61.2.3.4,2001:db8::5"},
      {"noip", "", noip + "&myip=61.2.3.4", noip + "&myip=2001:db8::5",
       noip + "&myip=61.2.3.4,2001:db8::5"},
      {"dynu", "", dynu + "&myip=61.2.3.4", "-", dynu + "&myip=61.2.3.4&myipv6=2001:db8::5"},
      {"desec", "", desec + "&myip=61.2.3.4", desec + "&myipv4=preserve&myipv6=2001:db8::5",
       desec + "&myipv4=61.2.3.4&myipv6=2001:db8::5"},
      {"he", "", he + "&myip=61.2.3.4", he + "&myip=2001:db8::5",
       he + "&myip=61.2.3.4 " + he + "&myip=2001:db8::5"},
      {"duckdns", "", duck + "&ip=61.2.3.4", duck + "&ipv6=2001:db8::5",
       duck + "&ip=61.2.3.4&ipv6=2001:db8::5"},
      {"custom", "https://ddns.example.test/set?h={host}&a={ip}&u={user}&p={secret}",
       "https://ddns.example.test/"
       "set?h=a.example.org,b.example.org&a=61.2.3.4&u=bob&p=s3cr%26t%3Ax",
       "-",
       "https://ddns.example.test/"
       "set?h=a.example.org,b.example.org&a=61.2.3.4&u=bob&p=s3cr%26t%3Ax"},
      {"custom", "https://ddns.example.test/set?a={ip}&b={ip6}",
       "https://ddns.example.test/set?a=61.2.3.4&b=", "-",
       "https://ddns.example.test/set?a=61.2.3.4&b=2001:db8::5"},
      {"custom", "https://ddns.example.test/six?b={ip6}", "-",
       "https://ddns.example.test/six?b=2001:db8::5",
       "https://ddns.example.test/six?b=2001:db8::5"},
      // The service takes the address the request comes from: sent as it always was.
      {"custom", "https://ddns.example.test/auto?k={secret}",
       "https://ddns.example.test/auto?k=s3cr%26t%3Ax", "-",
       "https://ddns.example.test/auto?k=s3cr%26t%3Ax"},
  };
  auto urls = [](const DdnsTarget& target, const std::string& v4, const std::string& v6,
                 bool watched = true) {
    DdnsAddresses sendable = DdnsSendable(target, v4, v6, watched);
    if (sendable.Empty())
      return std::string("-");
    std::string out;
    for (const DdnsAddresses& one : DdnsRequestsFor(target, sendable))
      out.append(out.empty() ? "" : " ").append(BuildDdnsRequest(target, one).url);
    return out;
  };
  for (const Case& c : cases) {
    DdnsTarget target = Target(c.service);
    if (!c.server.empty())
      target.server = c.server;
    ASSERT_EQ(DdnsTargetProblem(target), "") << c.service;
    EXPECT_EQ(urls(target, "61.2.3.4", "", false), c.v4Only) << c.service << " " << c.server;
    EXPECT_EQ(urls(target, "", "2001:db8::5"), c.v6Only) << c.service << " " << c.server;
    EXPECT_EQ(urls(target, "61.2.3.4", "2001:db8::5"), c.both) << c.service << " " << c.server;
    EXPECT_EQ(urls(target, "", ""), "-") << c.service;
    target.address6 = "2001:db8::1";
    target.accepted = target.revision;
    EXPECT_EQ(urls(target, "61.2.3.4", "", false), c.v4Only) << c.service << " " << c.server;
    EXPECT_EQ(urls(target, "61.2.3.4", "", true),
              c.service == "desec" ? desec + "&myipv4=61.2.3.4&myipv6=preserve" : c.v4Only)
        << c.service << " " << c.server;
  }
}

}  // namespace
}  // namespace tarvelle
