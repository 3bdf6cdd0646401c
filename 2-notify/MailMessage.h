#pragma once
// The bytes of a notification mail as they follow DATA: the header block (From, To, Cc, Subject,
// Date, Message-ID), the body with SMTP's dot transparency, and the end marker without its last CR
// LF (the command sender adds it to every line it sends).
//
// A message of pure ASCII carries exactly those six header lines. When a header value or the body
// holds a byte outside ASCII, the header block also declares UTF-8 text (MIME-Version,
// Content-Type, Content-Transfer-Encoding) and a non-ASCII subject travels as RFC 2047 encoded
// words, so the recipients' programs show it ungarbled.
#include <string>
#include <string_view>

#include "1-core/Clock.h"

namespace tarvelle {

// "Sun, 06 Dec 2026 02:42:57 GMT" from the UTC time.
std::string FormatDateHeader(const std::tm& utc);
inline std::string FormatDateHeader(const Clock& clock) {
  return FormatDateHeader(clock.UtcTime());
}

// Line ends become CR LF (a lone LF or CR too: SMTP knows no other), then every line that
// begins with "." gets one more "." in front; the receiving server removes it again.
std::string PrepareBody(std::string_view body);

// The subject as it appears after "Subject: ": unchanged when ASCII, else encoded words.
std::string EncodeSubject(std::string_view subject);

bool IsAscii(std::string_view text);

// Letters, digits, "-" and "." without an empty label: a domain written plainly.
bool IsPlainDomain(std::string_view name);

// A new "<unique@domain>" for the Message-ID header: the domain is the sender address's (what
// follows its last "@") when that is a plain domain, else `hostName` when it is one, else
// "localhost"; the unique part is the time and 64 random bits in hex.
std::string MakeMessageId(std::string_view sender, std::string_view hostName, const Clock& clock);

struct MailMessageParts {
  std::string_view sender;
  std::string_view recipients;
  std::string_view subject;
  std::string_view body;       // the expanded template
  std::string_view messageId;  // "<unique@domain>"; no header when empty
};

// Header block, prepared body, then CR LF CR LF ".".
std::string BuildMailMessage(const MailMessageParts& parts, std::string_view dateValue);

}  // namespace tarvelle
