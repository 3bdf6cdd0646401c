#include "tests/support/TestAuthority.h"

#include <dlfcn.h>
#include <link.h>
#include <sched.h>
#include <sys/mount.h>

namespace tarvelle::test {
namespace {

constexpr const char* kConfig = R"([ req ]
distinguished_name = subject
prompt = no
[ subject ]
CN = unused
[ authority ]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[ ca ]
default_ca = signer
[ signer ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[ anything ]
commonName = supplied
)";

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

TestAuthority::TestAuthority(const std::string& name) {
  WriteFile(dir_.File("openssl.cnf"), kConfig);
  WriteFile(dir_.File("index.txt"), "");
  WriteFile(dir_.File("serial"), "1000\n");
  std::string command = "cd " + Quote(dir_.Path().string()) +
                        " && openssl req -x509 -config openssl.cnf -extensions authority"
                        " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650"
                        " -subj " +
                        Quote("/CN=" + name) +
                        " -keyout authority.key -out authority.pem >openssl.log 2>&1";
  if (!Shell(command))
    error_ = "openssl could not make the authority: " + ReadFile(dir_.File("openssl.log"));
}

ServerCertificate TestAuthority::Issue(const std::string& file,
                                       const std::vector<std::string>& alternativeNames,
                                       Validity validity) {
  std::string names;
  for (const std::string& name : alternativeNames)
    names += (names.empty() ? "" : ",") + name;
  WriteFile(dir_.File(file + ".ext"),
            "[ server ]\nbasicConstraints = CA:FALSE\n"
            "keyUsage = critical,digitalSignature,keyEncipherment\n"
            "extendedKeyUsage = serverAuth\nauthorityKeyIdentifier = keyid\n"
            "subjectAltName = " +
                names + "\n");
  std::string dates = validity == Validity::Expired
                          ? " -startdate 20200101000000Z -enddate 20200201000000Z"
                          : " -days 30";
  std::string command =
      "cd " + Quote(dir_.Path().string()) +
      " && openssl req -new -config openssl.cnf -newkey ec -pkeyopt ec_paramgen_curve:P-256"
      " -nodes -subj /CN=server -keyout " +
      Quote(file + ".key") + " -out " + Quote(file + ".csr") +
      " >openssl.log 2>&1 && openssl ca -batch -config openssl.cnf -cert authority.pem"
      " -keyfile authority.key -notext -extfile " +
      Quote(file + ".ext") + " -extensions server" + dates + " -in " + Quote(file + ".csr") +
      " -out " + Quote(file + ".pem") + " >>openssl.log 2>&1";
  if (!Shell(command)) {
    error_ = "openssl could not sign " + file + ": " + ReadFile(dir_.File("openssl.log"));
    return {};
  }
  return {dir_.File(file + ".pem"), dir_.File(file + ".key")};
}

bool PointNamesAtLoopback(const std::filesystem::path& hostsFile,
                          const std::vector<std::string>& names, bool ipv6too) {
  std::string hosts = "127.0.0.1 localhost\n::1 localhost\n";
  for (const std::string& name : names)
    hosts += (ipv6too ? "::1 " + name + "\n" : std::string()) + "127.0.0.1 " + name + "\n";
  WriteFile(hostsFile, hosts);
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(hostsFile.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

std::string HideLibraries(const std::vector<std::string>& names) {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "no mount namespace";
  }
  bool hidden = false;
  for (const std::string& name : names) {
    void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
      continue;
    link_map* map = nullptr;
    std::string path =
        ::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr ? map->l_name : "";
    ::dlclose(module);
    if (path.empty())
      continue;
    if (::mount("/dev/null", path.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return "cannot hide " + path;
    hidden = true;
  }
  return hidden ? std::string() : "the loader finds none of the libraries";
}

}  // namespace tarvelle::test
