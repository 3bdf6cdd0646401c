#include "notify/SmtpReply.h"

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

}  // namespace tarvelle
