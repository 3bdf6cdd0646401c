#pragma once
// The narrow interfaces through which the monitoring cycle reaches the IPv6 address, the mail
// groups, the mailer, publishing, the dynamic-DNS targets and its window (the IPv4 address comes
// from the method table, 1-core/AddressMethod.h). Each has one real implementation and test
// doubles.
#include <string>
#include <vector>

#include "1-core/MailGroup.h"
#include "1-core/SmtpSink.h"

namespace tarvelle {

// The machine's global IPv6 address from its own interfaces, found whatever "Method" says: it is
// no address method (1-core/AddressMethod.h). Logs the address it found and nothing when there is
// none; gives it, or the empty text.
class Address6Finder {
 public:
  virtual ~Address6Finder() = default;
  virtual std::string FindAddress6() = 0;
};

// The mail-group collection as the cycle sees it.
class MailGroupSource {
 public:
  virtual ~MailGroupSource() = default;
  // Brings the collection up to date (the window: from its list's check boxes) and stores it.
  virtual void RebuildGroups() = 0;
  virtual const std::vector<MailGroup>& Groups() const = 0;
};

// How one group's mail ended.
enum class MailResult {
  Sent,
  // Worth another try at a later check: no connection, no reply in time, a 4xx reply, a TLS
  // handshake that did not finish (or not tried: its server did not answer earlier in the check).
  PassingFailure,
  // Fails the same way until the settings change: a refused login (or not tried: the same login to
  // the same server was refused earlier in the check), sender or recipient, a refused certificate.
  LastingFailure,
};

// Sends one group's mail, reporting to `sink`, with `address` and `address6` (the IPv6 address;
// empty when it is not watched or was not found) in its body. The groups of one check are mailed
// between BeginRound and EndRound: a mailer may then leave out a group whose server and login were
// refused, or whose server did not answer, earlier in the round, and say so once at its end.
class GroupMailer {
 public:
  virtual ~GroupMailer() = default;
  virtual void BeginRound() {}
  virtual MailResult SendGroupMail(SmtpSink& sink, const std::string& address,
                                   const std::string& address6, const MailGroup& group) = 0;
  // One line per server and reason naming the groups left out.
  virtual void EndRound(SmtpSink& /*sink*/) {}
  // Destroys the client of the last mail, abandoning a connection that is still open.
  virtual void DestroyCurrentClient() = 0;
};

class AddressPublisher {
 public:
  virtual ~AddressPublisher() = default;
  // Writes its own outcome lines and never fails the cycle.
  virtual void PublishAddressOnline(const std::string& address) = 0;
};

// The dynamic-DNS targets as the cycle sees them.
class DnsUpdater {
 public:
  virtual ~DnsUpdater() = default;
  // Sends the addresses found (IPv4 `address`, IPv6 `address6`; either may be empty for none) to
  // every target that does not hold them yet, whose settings changed since it last accepted one,
  // or whose earlier failure has waited long enough. A stopped target is never contacted. Writes
  // one log line per target contacted and never fails the cycle.
  virtual void UpdateDnsTargets(const std::string& address, const std::string& address6) = 0;
  // How many targets the last update tried and did not update.
  virtual int FailedTargets() const { return 0; }
};

// What the cycle shows or asks of its window.
class CycleView {
 public:
  virtual ~CycleView() = default;
  virtual void SetCountdownLabel(const std::string& text) = 0;
  virtual void ShowCurrentAddress(const std::string& address) = 0;
  // The IPv6 address now stored in "CurrentAddress6".
  virtual void ShowCurrentAddress6(const std::string& /*address6*/) {}
  // A check found an address other than the one stored, IPv4 or (while "IPv6" is not 0) IPv6;
  // `before` is empty when none was stored yet. Said as the new one is stored, before any mail;
  // not for a notify-now that found the address it had.
  virtual void OnAddressChanged(const std::string& /*before*/, const std::string& /*now*/) {}
  virtual void OnAddress6Changed(const std::string& /*before*/, const std::string& /*now*/) {}
  // Something that waits for the user's hand, said once for the life of the Engine that found it
  // (3-engine/TroubleNotices.h): a dynamic-DNS target that stopped, a group's refused login.
  virtual void OnTrouble(const std::string& /*text*/) {}
  // AutoExit: close the window the way the close box does (the groups are stored, the program
  // ends).
  virtual void RequestClose() = 0;
  // A check that was not refused begins and ends; the window greys the commands that must not
  // run inside a check in between.
  virtual void OnCheckStarted() {}
  virtual void OnCheckEnded() {}
};

}  // namespace tarvelle
