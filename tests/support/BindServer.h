#pragma once
// A private BIND (Debian's `named`) for the dynamic-update tests: its configuration, zones and
// journals in a temporary folder, listening on `address`:`port` over UDP and TCP (no IPv6, no
// control channel, no recursion). Zones: "example.test" and "sub.example.test", updated by either
// TSIG key below; "refusing.test", which takes no update. Start it inside a network namespace of
// the test's own that holds `address`. Stopped (if running) when destroyed.
#include <memory>
#include <string>

#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvelle::test {

struct BindKey {
  const char* name;
  const char* algorithm;
  const char* secret;  // base64, as tsig-keygen writes it
};

inline constexpr BindKey kBindKey256{"tarvelle-key", "hmac-sha256",
                                     "U8mTQcA1/2QeiauYEhm+A7hAy02d7K3bg9zLmKUISwc="};
inline constexpr BindKey kBindKey512{
    "tarvelle-key512", "hmac-sha512",
    "fWcBtHpItrVvOh2NP1XGc/6uLac9ywFA4uJLUgJAH5kUp38q7qydHATsZb/LxpH6bF4sZgnMxwGEBPlIbYsRww=="};

class BindServer {
 public:
  BindServer(const std::string& address, int port);
  ~BindServer();
  BindServer(const BindServer&) = delete;
  BindServer& operator=(const BindServer&) = delete;

  // Empty when the configuration was written; otherwise why not (BIND not installed, ...).
  const std::string& Error() const { return error_; }
  // "address:port", as a target's --server names it.
  std::string Server() const;

  // Starts named in the foreground and waits (at most 20 s) for its "running" line; false (Error()
  // says why) when it did not come.
  bool Start();
  void Stop();

  // `dig @address -p port +noall +answer NAME TYPE`: the records as dig writes them (owner, TTL,
  // class, type, data), one a line, sorted.
  std::string Dig(const std::string& name, const std::string& type) const;
  // named's log so far.
  std::string Log() const;

 private:
  TempDir dir_;
  std::string address_;
  int port_;
  std::string error_;
  std::unique_ptr<ServerProcess> named_;
};

// True when named and dig are installed here.
bool BindInstalled();

}  // namespace tarvelle::test
