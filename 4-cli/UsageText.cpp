#include "4-cli/UsageText.h"

#include <cstddef>
#include <span>
#include <string_view>

#include "2-notify/DdnsServices.h"

namespace tarvelle::cli {
namespace {

constexpr std::string_view kBeforeServices =
    R"(Usage: tarvelle-cli [--config FILE] COMMAND [ARGUMENTS]

Watches this machine's public IPv4 address and, when it changes, mails every enabled
mail group and can publish the address online. Shares its settings with the desktop
program.

Commands:
  run                  Check each time a countdown of "Interval" seconds has run out, until
                       stopped (Ctrl+C, SIGTERM), or after such a check when "AutoExit" is 1.
                       Nothing is checked at start.
  check                Check once now; mail and publish only when the address changed.
  notify               Check once now and mail and publish even when it did not change.
  history              List the addresses checks have found, newest first: address, since,
                       until (local time); the IPv6 ones too while "IPv6" is 1. Kept in
                       $XDG_STATE_HOME/tarvelle/history (~/.local/state/... when unset), the
                       newest 1000 changes.
  config               List every setting with its kind and value (passwords as ********).
  config KEY           Print the value of KEY alone.
  config KEY VALUE     Store VALUE as KEY (integers in decimal; bytes as 01,00,...).
  config KEY -         Store what standard input holds as KEY (one final line break
                       dropped), so that a password need not be on the command line.
  import FILE          Store the Windows program's settings and mail groups from FILE, an
                       export of its key (reg export "HKCU\Software\Vellumcraft\Tarvelle"
                       tarvelle.reg, or the registry editor's Export), REGEDIT4 or version
                       5.00. Values Tarvelle does not know are listed and left out; the
                       settings file as it was is kept beside it as .before-import-TIME.
  groups               List the mail groups in stored order: name, enabled or disabled,
                       recipients and SMTP server, separated by tabs.
  groups add NAME --sender ADDRESS --to ADDRESSES [--subject TEXT] [--body-file FILE]
                       Add an enabled group mailed through the current "SMTP" server.
                       The subject defaults to "IP更新通知", the body to the default
                       template (<!--IP--!>, <!--IP6--!>, <!--DATE--!> and <!--TIME--!> are
                       replaced; with "IPv6" 1 it names the IPv6 address too). A group whose
                       subject or body holds <!--IP6--!> is also mailed when the IPv6
                       address alone changes; every enabled group when the IPv4 one does.
  groups edit NAME [--name NEW] [--sender ADDRESS] [--to ADDRESSES] [--subject TEXT]
                   [--body-file FILE]
                       Change a group; it is then mailed through the current "SMTP" server.
  groups delete NAME   Delete a group.
  groups enable NAME, groups disable NAME
                       Mail the group, or stop mailing it.
                       A new name may not be the beginning of an existing group's
                       name, letter case aside ("Off" clashes with "Office2";
                       "Office22" does not).
  ddns                 List the dynamic-DNS targets in stored order: name, service, host
                       names, the addresses last accepted (IPv4,IPv6, either alone, or -)
                       and the state (ok, waiting, or stopped: with the answer that stopped
                       it), separated by tabs.
  ddns add NAME --service SERVICE --host HOSTS [--server URL] [--user LOGIN]
                [--zone ZONE] [--ttl SECONDS] [--algorithm ALGORITHM]
)";

constexpr std::string_view kAfterServices =
    R"(  ddns edit NAME [--service SERVICE] [--host HOSTS] [--server URL] [--user LOGIN]
                 [--zone ZONE] [--ttl SECONDS] [--algorithm ALGORITHM] [--secret]
                       Change a target (with --secret, a new secret from standard input);
                       this also ends a stop.
  ddns delete NAME     Delete a target.
  ddns services        List the services a target may use, one a line.
  ddns update [NAME] [--force]
                       Find the addresses now (the IPv6 one with "IPv6" set) and send them
                       to the targets (or NAME) that need them; --force resends and skips a
                       retry wait, never to a stopped target.

Options:
  --config FILE        Use FILE as the settings file instead of
                       $XDG_CONFIG_HOME/Vellumcraft/Tarvelle/Settings.reg
  --help               Show this text.
  --version            Print the program's version.

Every log line is printed as it happens. Exit status: 0 when the command did its work,
1 when a check recognised no address, 2 for a usage or settings error (also when the
settings file exists but cannot be read), 3 when check, notify or ddns update found
the address but a mail group was not mailed or a dynamic-DNS target not updated (the
log says how many; a group that failed for a passing reason is mailed again at the
following checks for up to 24 hours).
)";

// Where a command's explanation starts, and the widest it runs.
constexpr std::size_t kIndent = 23;
constexpr std::size_t kWidth = 66;

// `text` broken between words into lines of at most kWidth bytes, each indented by kIndent.
std::string Wrapped(std::string_view text) {
  std::string out;
  std::size_t lineStart = 0;
  while (!text.empty()) {
    std::size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!out.empty() && out.size() - lineStart + 1 + word.size() <= kWidth) {
      out.append(" ").append(word);
      continue;
    }
    if (!out.empty())
      out.append("\n");
    out.append(kIndent, ' ');
    lineStart = out.size();
    out.append(word);
  }
  return out + "\n";
}

// What the services that speak their own API take, beyond --host and the secret.
std::string_view RestNeeds(std::string_view service) {
  if (service == "cloudflare" || service == "digitalocean")
    return "an API token; --zone ZONE, else found from the host";
  if (service == "namecheap")
    return "the domain's dynamic-DNS password; --zone DOMAIN";
  if (service == "porkbun")
    return "--user API key, the secret API key; --zone DOMAIN, else found";
  return {};
}

// "ddns add"'s explanation, naming every service of the table.
std::string DdnsAddText() {
  std::string text =
      "Add a target; its password or token is read from standard input (one line). SERVICE:";
  std::span<const DdnsService> services = AllDdnsServices();
  for (std::size_t i = 0; i < services.size(); ++i) {
    const DdnsService& service = services[i];
    text.append(i == 0 ? " " : i + 1 == services.size() ? ", or " : ", ").append(service.name);
    if (service.request == DdnsRequestForm::Template) {
      text.append(
          " (--server is an https URL template with {host}, {ip}, {ip6}, {user} and {secret})");
    } else if (service.dnsServer) {
      text.append(
          " (--server HOST[:PORT], the zone's DNS server, port 53 unless given; --user the TSIG "
          "key's name, the secret its base64 as tsig-keygen writes it; --zone ZONE, found from "
          "the host names when left out; --ttl SECONDS, 300 unless given; --algorithm "
          "hmac-sha256 or hmac-sha512)");
    } else if (service.server.empty()) {
      text.append(" (--server URL)");
    } else if (std::string_view needs = RestNeeds(service.name); !needs.empty()) {
      text.append(" (").append(needs).append(")");
    }
  }
  return Wrapped(text + ". HOSTS: names joined by commas.");
}

}  // namespace

std::string UsageText() {
  return std::string(kBeforeServices) + DdnsAddText() + std::string(kAfterServices);
}

}  // namespace tarvelle::cli
