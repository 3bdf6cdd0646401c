#pragma once
// The target "home" the dynamic-DNS tests start from: two host names, a login, a secret that
// needs escaping, and for dyndns2 and custom a server of the test's own.
#include <string>

#include "2-notify/DdnsTargets.h"

namespace tarvelle::test {

inline DdnsTarget Target(const std::string& service) {
  DdnsTarget target;
  target.name = "home";
  target.service = service;
  target.hosts = {"a.example.org", "b.example.org"};
  target.user = "bob";
  target.secret = "s3cr&t:x";
  if (service == "custom")
    target.server = "https://ddns.example.test/set?h={host}&a={ip}&u={user}&p={secret}";
  if (service == "dyndns2")
    target.server = "https://ddns.example.test:443/nic/update";
  return target;
}

}  // namespace tarvelle::test
