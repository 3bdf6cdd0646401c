#include "1-core/ActivityLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <vector>

namespace tarvelle {

void ActivityLog::AddLogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message;
  if (needed > 0) {
    std::vector<char> buf(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    message.assign(buf.data(), static_cast<std::size_t>(needed));
  }
  va_end(args);
  Append(std::move(message));
}

void ActivityLog::AddLogText(std::string_view message) {
  Append(std::string(message));
}

namespace {

// The text without control characters; `listed`: a listing's field (see the header).
std::string Visible(std::string_view text, bool listed) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (!listed && (c == '\n' || c == '\r'))
      continue;
    if ((byte < 0x20 && (c != '\t' || listed)) || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string LogVisible(std::string_view text) {
  return Visible(text, /*listed=*/false);
}

std::string ListedVisible(std::string_view text) {
  return Visible(text, /*listed=*/true);
}

void ActivityLog::Append(std::string message) {
  message = LogVisible(message);
  bool dropped = false;
  if (lines_.size() > kMaxLines - 1) {
    lines_.pop_front();
    dropped = true;
  }
  std::tm now = clock_.LocalTime();
  char prefix[32];
  std::strftime(prefix, sizeof prefix, "[%H:%M:%S] ", &now);
  lines_.push_back(prefix + message);
  if (observer_ != nullptr)
    observer_->OnLineAdded(lines_.back(), dropped);
}

std::string ActivityLog::Text() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += "\r\n";
  }
  return out;
}

bool ActivityLog::SaveToFile(const std::filesystem::path& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  std::string text = Text();
  // A full disk shows only when the buffered bytes are written out: fclose must succeed too.
  bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

void ActivityLog::Clear() {
  lines_.clear();
  if (observer_ != nullptr)
    observer_->OnCleared();
}

}  // namespace tarvelle
