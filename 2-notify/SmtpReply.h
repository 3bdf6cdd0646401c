#pragma once
// Reading SMTP replies, apart from any socket: bytes become lines (LF ends a line, CR is dropped),
// lines become one reply (a first line whose fourth character is "-" opens a multi-line reply that
// ends at a line with the same number and no "-"), and a reply gives its code (the number its
// first three characters form, 0 when none). A line over 4096 bytes or a reply over 100 lines
// is refused: a server must not make the client gather without end.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelle {

inline constexpr std::size_t kMaxReplyLineBytes = 4096;
inline constexpr std::size_t kMaxReplyLines = 100;

class SmtpLineSplitter {
 public:
  enum class Result { NeedMore, Line, TooLong };

  void Append(std::string_view bytes) { pending_.append(bytes); }
  // Takes the next complete line out of what was appended.
  Result NextLine(std::string& line);

 private:
  std::string pending_;  // received, not yet looked at
  std::string current_;  // the line so far, CRs dropped
};

class SmtpReplyAssembler {
 public:
  enum class Step { ReadOn, Complete, TooManyLines };

  void Reset();
  Step AddLine(std::string_view line);
  // The lines read so far, joined with "\n" between the lines of a multi-line reply.
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  std::size_t lines_ = 0;
  std::optional<int> multiLineCode_;
};

// A reply as the connection read it: its code (ReplyCode; 0 also when it could not be read whole)
// and its lines as far as they were read, joined with "\n".
struct SmtpReply {
  int code = 0;
  std::string text;
};

// The number formed by the first three characters: leading white space skipped, an optional sign,
// decimal digits up to the first other character; 0 without digits.
int ReplyCode(std::string_view reply);

// What a server's EHLO reply offers, of what the client can use. Each line after the first names
// one extension (keywords in any letter case); "AUTH mechanisms" and the older "AUTH=mechanisms"
// both list login mechanisms.
struct EhloOffers {
  bool startTls = false;
  bool eightBitMime = false;
  bool authLogin = false;
  bool authPlain = false;
};
EhloOffers ParseEhloOffers(std::string_view reply);

}  // namespace tarvelle
