#include "2-notify/SmtpReply.h"

#include <algorithm>
#include <vector>

#include "1-core/AsciiText.h"

namespace tarvelle {

SmtpLineSplitter::Result SmtpLineSplitter::NextLine(std::string& line) {
  std::size_t i = 0;
  Result result = Result::NeedMore;
  for (; i < pending_.size(); ++i) {
    char c = pending_[i];
    if (c == '\n') {
      line = std::move(current_);
      current_.clear();
      result = Result::Line;
      ++i;
      break;
    }
    if (c == '\r')
      continue;
    if (current_.size() >= kMaxReplyLineBytes) {
      result = Result::TooLong;
      break;
    }
    current_ += c;
  }
  pending_.erase(0, i);
  return result;
}

void SmtpReplyAssembler::Reset() {
  text_.clear();
  lines_ = 0;
  multiLineCode_.reset();
}

SmtpReplyAssembler::Step SmtpReplyAssembler::AddLine(std::string_view line) {
  if (++lines_ > kMaxReplyLines)
    return Step::TooManyLines;
  text_.append(line);
  if (line.size() < 3)
    return Step::ReadOn;
  bool more = line.size() > 3 && line[3] == '-';
  if (!multiLineCode_) {
    if (!more)
      return Step::Complete;
    multiLineCode_ = ReplyCode(line);
  } else if (!more && ReplyCode(line) == *multiLineCode_) {
    return Step::Complete;
  }
  text_ += '\n';
  return Step::ReadOn;
}

int ReplyCode(std::string_view reply) {
  std::string_view head = reply.substr(0, 3);
  std::size_t i = 0;
  while (i < head.size() && (head[i] == ' ' || (head[i] >= '\t' && head[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < head.size() && (head[i] == '+' || head[i] == '-'))
    negative = head[i++] == '-';
  int value = 0;
  for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
    value = value * 10 + head[i] - '0';
  return negative ? -value : value;
}

EhloOffers ParseEhloOffers(std::string_view reply) {
  EhloOffers offers;
  std::size_t end = reply.find('\n');
  while (end != reply.npos) {
    reply.remove_prefix(end + 1);
    end = reply.find('\n');
    std::string_view line = reply.substr(0, end);
    line.remove_prefix(std::min<std::size_t>(4, line.size()));  // "250-" or "250 "
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
      std::size_t start = line.find_first_not_of(" \t=", at);
      if (start == line.npos)
        break;
      std::size_t stop = line.find_first_of(" \t=", start);
      words.push_back(line.substr(start, stop - start));
      at = stop == line.npos ? line.size() : stop;
    }
    if (words.empty())
      continue;
    if (EqualsIgnoreCase(words[0], "STARTTLS"))
      offers.startTls = true;
    if (EqualsIgnoreCase(words[0], "8BITMIME"))
      offers.eightBitMime = true;
    if (!EqualsIgnoreCase(words[0], "AUTH"))
      continue;
    for (std::size_t i = 1; i < words.size(); ++i) {
      offers.authLogin = offers.authLogin || EqualsIgnoreCase(words[i], "LOGIN");
      offers.authPlain = offers.authPlain || EqualsIgnoreCase(words[i], "PLAIN");
    }
  }
  return offers;
}

}  // namespace tarvelle
