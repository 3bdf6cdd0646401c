#include "2-notify/MailMessage.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>

#include "2-notify/Base64.h"

namespace tarvelle {
namespace {

// An encoded word may be at most 75 characters; 45 bytes give 60 base64 characters plus the
// 12 of "=?UTF-8?B?" and "?=".
constexpr std::size_t kEncodedWordBytes = 45;

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

bool IsPlainDomain(std::string_view name) {
  if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.')
    return false;
  char previous = 0;
  for (char c : name) {
    bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '-' && c != '.')
      return false;
    if (c == '.' && previous == '.')
      return false;
    previous = c;
  }
  return true;
}

std::string MakeMessageId(std::string_view sender, std::string_view hostName, const Clock& clock) {
  std::string_view domain = "localhost";
  std::size_t at = sender.rfind('@');
  std::string_view senderDomain = at == sender.npos ? std::string_view() : sender.substr(at + 1);
  if (IsPlainDomain(senderDomain))
    domain = senderDomain;
  else if (IsPlainDomain(hostName))
    domain = hostName;
  std::tm utc = clock.UtcTime();
  std::random_device random;
  std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  char unique[64];
  std::snprintf(unique, sizeof unique, "%llx.%016llx",
                static_cast<unsigned long long>(::timegm(&utc)),
                static_cast<unsigned long long>(bits));
  return "<" + std::string(unique) + "@" + std::string(domain) + ">";
}

std::string FormatDateHeader(const std::tm& utc) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  unsigned day = static_cast<unsigned>(utc.tm_wday) % 7;
  unsigned month = static_cast<unsigned>(utc.tm_mon) % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d GMT", kDays[day], utc.tm_mday,
                kMonths[month], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  }
  return true;
}

std::string PrepareBody(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 16 + 2);
  bool lineStart = true;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
        ++i;
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.')
      out += '.';
    out += c;
    lineStart = false;
  }
  return out;
}

std::string EncodeSubject(std::string_view subject) {
  if (IsAscii(subject))
    return std::string(subject);
  std::string out;
  while (!subject.empty()) {
    std::size_t take = std::min(subject.size(), kEncodedWordBytes);
    // Never cut a UTF-8 character in two: each encoded word must decode on its own.
    std::size_t cut = take;
    while (cut > 0 && cut < subject.size() && IsContinuationByte(subject[cut]))
      --cut;
    if (cut > 0)
      take = cut;
    if (!out.empty())
      out += "\r\n ";
    out += "=?UTF-8?B?" + Base64::Encode(subject.substr(0, take)) + "?=";
    subject.remove_prefix(take);
  }
  return out;
}

std::string BuildMailMessage(const MailMessageParts& parts, std::string_view dateValue) {
  bool ascii = IsAscii(parts.sender) && IsAscii(parts.recipients) && IsAscii(parts.subject) &&
               IsAscii(parts.body);
  std::string message;
  message.reserve(parts.body.size() + 256);
  message.append("From: ").append(parts.sender).append("\r\n");
  message.append("To: ").append(parts.recipients).append("\r\n");
  message.append("Cc: \r\n");
  message.append("Subject: ").append(EncodeSubject(parts.subject)).append("\r\n");
  message.append("Date: ").append(dateValue).append("\r\n");
  if (!parts.messageId.empty())
    message.append("Message-ID: ").append(parts.messageId).append("\r\n");
  if (!ascii) {
    message.append(
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: 8bit\r\n");
  }
  message.append("\r\n");
  message.append(PrepareBody(parts.body));
  message.append("\r\n\r\n.");
  return message;
}

}  // namespace tarvelle
