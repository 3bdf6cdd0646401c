// The reply reader, fed bytes as a server would send them, in pieces of varying size: lines never
// hold CR or LF or pass 4096 bytes, a reply never passes 100 lines, and a code stays within what
// three characters can form. Every complete reply is also read as an EHLO reply.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "2-notify/SmtpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  tarvelle::SmtpLineSplitter lines;
  tarvelle::SmtpReplyAssembler reply;
  std::size_t linesInReply = 0;
  std::size_t piece = 1;
  while (!input.empty()) {
    // The first byte of each piece says how long the piece is.
    piece = 1 + static_cast<std::uint8_t>(input[0]) % 64;
    input.remove_prefix(1);
    std::string_view chunk = input.substr(0, piece);
    input.remove_prefix(chunk.size());
    lines.Append(chunk);
    std::string line;
    for (;;) {
      auto result = lines.NextLine(line);
      if (result == tarvelle::SmtpLineSplitter::Result::NeedMore)
        break;
      if (result == tarvelle::SmtpLineSplitter::Result::TooLong)
        return 0;
      if (line.size() > tarvelle::kMaxReplyLineBytes)
        std::abort();
      if (line.find_first_of("\r\n") != std::string::npos)
        std::abort();
      ++linesInReply;
      auto step = reply.AddLine(line);
      if (step == tarvelle::SmtpReplyAssembler::Step::TooManyLines) {
        if (linesInReply <= tarvelle::kMaxReplyLines)
          std::abort();
        return 0;
      }
      if (step == tarvelle::SmtpReplyAssembler::Step::Complete) {
        int code = tarvelle::ReplyCode(reply.Text());
        if (code < -99 || code > 999)
          std::abort();
        tarvelle::EhloOffers offers = tarvelle::ParseEhloOffers(reply.Text());
        // Every offer is a whole keyword on a line of its own, past the first.
        if (offers.startTls && reply.Text().find('\n') == std::string::npos)
          std::abort();
        reply.Reset();
        linesInReply = 0;
      }
    }
  }
  return 0;
}
