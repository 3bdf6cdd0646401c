#pragma once
// A certificate authority for TLS tests, made with the `openssl` command in a folder of its own:
// its certificate (AuthorityFile(), what SSL_CERT_FILE names when a test trusts it) and server
// certificates it signs for given names, current or long expired. A second TestAuthority is an
// authority nobody trusts. Also, for a child of the test process: a mount namespace whose
// /etc/hosts leads test host names to loopback, or in which libraries cannot be loaded.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace tarvelle::test {

struct ServerCertificate {
  std::filesystem::path certificate;  // PEM
  std::filesystem::path key;          // PEM, unencrypted
};

class TestAuthority {
 public:
  explicit TestAuthority(const std::string& name = "Tarvelle Test Authority");

  // Empty when the authority was made; otherwise why not.
  const std::string& Error() const { return error_; }
  std::filesystem::path AuthorityFile() const { return dir_.File("authority.pem"); }

  enum class Validity { Current, Expired };
  // A server certificate for `alternativeNames` ("DNS:mail.example.test", "IP:127.0.0.1"); its
  // paths are empty when `openssl` failed (Error() then says why).
  ServerCertificate Issue(const std::string& file, const std::vector<std::string>& alternativeNames,
                          Validity validity = Validity::Current);

 private:
  TempDir dir_;
  std::string error_;
};

// In a forked child: a mount namespace of its own in which /etc/hosts is `hostsFile`, written to
// map each of `names` to 127.0.0.1 (and localhost as usual), and to ::1 before it with `ipv6too`.
// The file belongs to the caller, who removes it once the child is gone. False when that cannot be
// set up.
bool PointNamesAtLoopback(const std::filesystem::path& hostsFile,
                          const std::vector<std::string>& names, bool ipv6too = false);

// In a forked child: a mount namespace of its own in which the file the dynamic loader opens for
// each of `names` ("libssl.so.3") reads as empty, so that no program started there can load it.
// A name the loader finds no file for is passed over. Empty when at least one was hidden, else why
// not.
std::string HideLibraries(const std::vector<std::string>& names);

}  // namespace tarvelle::test
