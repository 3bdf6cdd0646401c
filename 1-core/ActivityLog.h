#pragma once
// The activity log: the newest 251 lines of "[%H:%M:%S] message", in memory only. The window shows
// it, the CLI prints each line as it is added. Text from outside is always passed through "%s".
//
// A message keeps no control characters but the tab, because server replies reach the log and
// from there a terminal, the window and saved files: line feeds and carriage returns are removed
// (a message is one line), and every other byte below 0x20 and DEL (0x7F) is written as the four
// visible characters "\x" and two lower-case hex digits ("\x1b" for ESC). Bytes from 0x80 up are
// kept, so UTF-8 text stays whole. A backslash already in the text is left alone: the form is for
// a reader, not a reversible encoding. A NUL byte is one of those control characters ("\x00"),
// never the end of the message: text from outside goes in whole through AddLogText.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

#include "1-core/Clock.h"

namespace tarvelle {

// `text` with its control characters written as the log writes them (CR and LF dropped, the tab
// kept).
std::string LogVisible(std::string_view text);
// The same for one field of a tab-separated listing line: the tab, CR and LF are written as
// "\x09", "\x0d" and "\x0a" too, so a value can neither split its field nor its line.
std::string ListedVisible(std::string_view text);

class ActivityLogObserver {
 public:
  virtual ~ActivityLogObserver() = default;
  // `droppedOldest` is true when the first line was removed to make room.
  virtual void OnLineAdded(const std::string& line, bool droppedOldest) = 0;
  virtual void OnCleared() = 0;
};

class ActivityLog {
 public:
  static constexpr std::size_t kMaxLines = 251;

  explicit ActivityLog(const Clock& clock) : clock_(clock) {}
  // The clock the lines are stamped with.
  const Clock& LineClock() const { return clock_; }

  void AddLogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The message as it is, every byte of it (a NUL included).
  void AddLogText(std::string_view message);

  const std::deque<std::string>& Lines() const { return lines_; }

  // Every line followed by CR LF; this is both the clipboard text and the saved file's bytes.
  std::string Text() const;

  // Writes Text() to `path`, replacing what was there. False when the file cannot be opened or
  // not every byte reached it.
  bool SaveToFile(const std::filesystem::path& path) const;

  void Clear();

  void SetObserver(ActivityLogObserver* observer) { observer_ = observer; }

 private:
  void Append(std::string message);

  const Clock& clock_;
  std::deque<std::string> lines_;
  ActivityLogObserver* observer_ = nullptr;
};

}  // namespace tarvelle
