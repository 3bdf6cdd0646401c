/*
 * Sets up and runs a Postfix instance from files under a TempDir. The constructor fills the
 * main.cf template, writes master.cf and a SASL config, creates the folders and the one sasldb
 * user, and records a failure in error_ instead of throwing. Start and Stop run the postfix
 * command against that folder through Postfix(), keeping its output in error_ on failure. running_
 * tracks whether a stop is still owed, so the destructor only stops an instance that started.
 * Mails reads the maildir's new folder once; WaitForMails rereads it each time inotify reports a
 * change, until enough messages arrive or time runs out.
 */
#include "tests/support/PostfixServer.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "1-core/UniqueFd.h"

namespace tarvelle::test {
namespace {

namespace fs = std::filesystem;

// The constructor fills in @DIR@, @CERT@, @KEY@, @UID@ and @GID@. static:box/ sends every
// recipient to mail/box/, and the trailing slash makes it a maildir.
constexpr const char* kMainCf = R"(compatibility_level = 3.6
queue_directory = @DIR@/queue
data_directory = @DIR@/data
maillog_file = @DIR@/maillog
maillog_file_prefixes = @DIR@
mail_owner = postfix
setgid_group = postdrop
myhostname = mail.tarvelle.test
mydomain = tarvelle.test
mydestination =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
alias_maps =
alias_database =
biff = no
relayhost =
local_header_rewrite_clients =
debug_peer_list = 127.0.0.1
strict_rfc821_envelopes = yes
smtpd_helo_required = yes
smtpd_helo_restrictions = reject_invalid_helo_hostname
smtpd_relay_restrictions = permit_sasl_authenticated, reject
smtpd_recipient_restrictions = permit_sasl_authenticated, reject
smtpd_tls_cert_file = @CERT@
smtpd_tls_key_file = @KEY@
smtpd_tls_auth_only = yes
smtpd_sasl_type = cyrus
smtpd_sasl_path = smtpd
cyrus_sasl_config_path = @DIR@/sasl
smtpd_sasl_local_domain = tarvelle.test
virtual_mailbox_domains = example.net
virtual_mailbox_base = @DIR@/mail
virtual_mailbox_maps = static:box/
virtual_uid_maps = static:@UID@
virtual_gid_maps = static:@GID@
virtual_minimum_uid = 1
)";

// Only the 587 service listens on the network; its -o overrides demand TLS and turn on SASL for
// that port alone.
constexpr const char* kMasterCf =
    R"(587       inet  n - n - - smtpd -o smtpd_tls_security_level=encrypt -o smtpd_sasl_auth_enable=yes
pickup    unix  n - n 60 1 pickup
cleanup   unix  n - n - 0 cleanup
qmgr      unix  n - n 300 1 qmgr
tlsmgr    unix  - - n 1000? 1 tlsmgr
rewrite   unix  - - n - - trivial-rewrite
bounce    unix  - - n - 0 bounce
defer     unix  - - n - 0 bounce
trace     unix  - - n - 0 bounce
verify    unix  - - n - 1 verify
flush     unix  n - n 1000? 0 flush
proxymap  unix  - - n - - proxymap
showq     unix  n - n - - showq
error     unix  - - n - - error
retry     unix  - - n - - error
discard   unix  - - n - - discard
virtual   unix  - n n - - virtual
anvil     unix  - - n - 1 anvil
scache    unix  - - n - 1 scache
postlog   unix-dgram n - n - 1 postlogd
)";

void Replace(std::string& text, const std::string& from, const std::string& to) {
  // Replaces every occurrence, so each @DIR@ in the template is filled.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), to);
}

}  // namespace

bool PostfixInstalled() {
  return ::access("/usr/sbin/postfix", X_OK) == 0 && ::access("/usr/sbin/saslpasswd2", X_OK) == 0;
}

PostfixServer::PostfixServer(TestAuthority& authority, const std::string& user,
                             const std::string& password) {
  if (!PostfixInstalled()) {
    error_ = "postfix or saslpasswd2 is not installed (scripts/install-deps.sh)";
    return;
  }
  const passwd* owner = ::getpwnam("postfix");
  if (owner == nullptr) {
    error_ = "no user postfix";
    return;
  }
  ServerCertificate certificate = authority.Issue("postfix", {"IP:127.0.0.1"});
  if (certificate.certificate.empty()) {
    error_ = "certificate: " + authority.Error();
    return;
  }
  const std::string dir = dir_.Path().string();
  // Postfix's daemons run as "postfix" and must reach everything below the folder.
  ::chmod(dir.c_str(), 0755);
  std::string main = kMainCf;
  Replace(main, "@DIR@", dir);
  Replace(main, "@CERT@", certificate.certificate.string());
  Replace(main, "@KEY@", certificate.key.string());
  // Virtual delivery writes as the postfix user and group, which owns mail/ after the chown below.
  Replace(main, "@UID@", std::to_string(owner->pw_uid));
  Replace(main, "@GID@", std::to_string(owner->pw_gid));
  fs::create_directories(dir_.File("sasl"));
  fs::create_directories(dir_.File("queue"));
  // new, cur and tmp together make the maildir that virtual delivery writes into.
  fs::create_directories(dir_.File("mail/box/new"));
  fs::create_directories(dir_.File("mail/box/cur"));
  fs::create_directories(dir_.File("mail/box/tmp"));
  fs::create_directories(dir_.File("data"));
  WriteFile(dir_.File("main.cf"), main);
  WriteFile(dir_.File("master.cf"), kMasterCf);
  // smtpd reads smtpd.conf from cyrus_sasl_config_path and checks logins against the sasldb file
  // created below, allowing PLAIN and LOGIN only.
  WriteFile(dir_.File("sasl/smtpd.conf"),
            "pwcheck_method: auxprop\nauxprop_plugin: sasldb\nmech_list: PLAIN LOGIN\n"
            "sasldb_path: " +
                dir + "/sasldb2\n");
  std::string quotedPassword = "'" + password + "'";
  // saslpasswd2 reads the password from stdin (-p), creates the database (-c) in realm
  // tarvelle.test, matching smtpd_sasl_local_domain. The rest hands the database, mail and data to
  // postfix, and makes key, certificate and their folder readable. && stops at the first failing
  // step.
  if (!Shell("printf '%s' " + quotedPassword + " | saslpasswd2 -p -c -f " + dir +
             "/sasldb2 -u tarvelle.test " + user + " && chown -R postfix: " + dir + "/sasldb2 " +
             dir + "/mail " + dir + "/data && chmod 0644 " + certificate.key.string() + " " +
             certificate.certificate.string() + " && chmod 0755 " +
             certificate.key.parent_path().string())) {
    error_ = "saslpasswd2 failed";
  }
}

PostfixServer::~PostfixServer() {
  // running_ is false after a failed start or a successful stop.
  if (running_)
    Stop();
}

bool PostfixServer::Postfix(const std::string& action) {
  ProcessResult result = RunProcess({"/usr/sbin/postfix", "-c", dir_.Path().string(), action});
  if (result.status != 0) {
    error_ = "postfix " + action + ": " + result.err + result.out;
    return false;
  }
  return true;
}

bool PostfixServer::Start() {
  running_ = Postfix("start");
  return running_;
}

bool PostfixServer::Stop() {
  bool stopped = Postfix("stop");
  // A failed stop leaves running_ true so the destructor tries again; a stop that was never
  // preceded by a start keeps it false.
  running_ = running_ && !stopped;
  return stopped;
}

std::vector<std::string> PostfixServer::Mails() const {
  std::vector<fs::path> files;
  std::error_code error;
  // The error_code form turns a missing folder into an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir_.File("mail/box/new"), error))
    files.push_back(entry.path());
  // Maildir names begin with the delivery time in seconds, then a sequence: close enough.
  std::sort(files.begin(), files.end());
  std::vector<std::string> mails;
  for (const fs::path& file : files)
    mails.push_back(ReadFile(file));
  return mails;
}

std::vector<std::string> PostfixServer::WaitForMails(std::size_t count,
                                                     std::chrono::milliseconds limit) {
  // Non-blocking, so the drain loop below ends once the queued events are read.
  UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (watch)
    ::inotify_add_watch(watch.get(), dir_.File("mail/box/new").c_str(), IN_MOVED_TO | IN_CREATE);
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::vector<std::string> mails = Mails();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The folder is checked before every wait, so a count already reached returns at once; without
    // inotify the first read is returned.
    if (mails.size() >= count || left.count() <= 0 || !watch)
      return mails;
    pollfd fd{.fd = watch.get(), .events = POLLIN, .revents = 0};
    // Waits at most the time left; the events are only drained, and the loop rereads the folder. A
    // timeout loops back with left at or below 0 and returns.
    if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) {
      char events[4096];
      while (::read(watch.get(), events, sizeof events) > 0) {
      }
    }
  }
}

std::string PostfixServer::Log() const {
  return ReadFile(dir_.File("maillog"));
}

}  // namespace tarvelle::test
