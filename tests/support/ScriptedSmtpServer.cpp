/*
 * Serves one SMTP session on a background thread. The constructor binds, listens and opens a stop
 * pipe; Start launches Serve; the destructor writes to the pipe so any poll in Serve returns
 * before the join. Serve splits input into CR LF lines and answers each from replies_ or the
 * defaults through ReplyFor. It stores commands and message text under mutex_, where Commands and
 * Message read them from the test thread. replies_ and delay_ are read by the serving thread
 * unlocked, which is why they must be set before Start.
 */
#include "tests/support/ScriptedSmtpServer.h"

#include "tests/support/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace tarvelle::test {
namespace {

constexpr int kIdleMs = 15000;  // a client that says nothing for this long ends the session

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

ScriptedSmtpServer::ScriptedSmtpServer(int port) {
  // BindLoopback takes port by reference and leaves the bound port, or 0 on failure, in it.
  listener_ = test::BindLoopback(port);
  // A small receive buffer lets a reset in the middle of a long message reach the sender.
  int small = 4096;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ::listen(listener_.get(), 4);
  // port holds the picked port here, or 0.
  port_ = static_cast<decltype(port_)>(port);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    stopRead_.Reset(fds[0]);
    stopWrite_.Reset(fds[1]);
  }
}

ScriptedSmtpServer::~ScriptedSmtpServer() {
  if (thread_.joinable()) {
    char byte = 1;
    // Wakes any poll in Serve; Stop only joins and waits for the session to end by itself.
    ssize_t ignored = ::write(stopWrite_.get(), &byte, 1);
    (void)ignored;
    thread_.join();
  }
}

void ScriptedSmtpServer::Start() {
  thread_ = std::thread([this] { Serve(); });
}

void ScriptedSmtpServer::Stop() {
  if (thread_.joinable())
    thread_.join();
}

std::vector<std::string> ScriptedSmtpServer::Commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::string ScriptedSmtpServer::Message() {
  std::lock_guard<std::mutex> lock(mutex_);
  return message_;
}

std::string ScriptedSmtpServer::ReplyFor(const std::string& key,
                                         const std::string& fallback) const {
  auto it = replies_.find(key);
  return it != replies_.end() ? it->second : fallback;
}

void ScriptedSmtpServer::Serve() {
  // Waits for `fd` or the stop pipe; false on stop or idle time-out.
  auto waitFor = [this](int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
    // True only when fd is readable and the stop pipe is quiet; a stop or kIdleMs of silence gives
    // false.
    return ::poll(fds, 2, kIdleMs) > 0 && fds[1].revents == 0;
  };
  if (!waitFor(listener_.get()))
    return;
  UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!client)
    return;

  bool muted = false;
  // Sends a scripted reply; false when the session ends with it.
  auto reply = [&](std::string text) {
    // Once muted, every reply succeeds without sending anything.
    if (muted || text == "<silent>")
      return true;
    if (text.ends_with("<mute>")) {
      muted = true;
      // "220 ok\r\n<mute>" sends "220 ok\r\n" and then mutes.
      text.erase(text.size() - 6);
    }
    if (delay_.count() > 0) {
      pollfd stop{stopRead_.get(), POLLIN, 0};
      // The delay is also a stop wait: a byte on the pipe, or a poll error, ends the session.
      if (::poll(&stop, 1, static_cast<int>(delay_.count())) != 0)
        return false;
    }
    bool reset = false, close = false;
    if (StartsWith(text, "<reset>") || text.ends_with("<reset>")) {
      reset = true;
      // Erasing from the marker turns a bare "<reset>" into empty text, so nothing is sent before
      // the RST.
      text.erase(text.find("<reset>"));
    } else if (text.ends_with("<close>")) {
      close = true;
      text.erase(text.size() - 7);
    }
    if (!text.empty())
      ::send(client.get(), text.data(), text.size(), MSG_NOSIGNAL);
    if (reset) {
      // A zero linger time makes the close, when client goes out of scope on return, send RST
      // instead of FIN.
      linger hard{1, 0};
      ::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    return !(reset || close);
  };

  if (!reply(ReplyFor("<greeting>", "220 scripted.test ready\r\n")))
    return;
  std::string pending;
  bool inData = false, resetInData = false;
  int authLines = 0;  // lines still owed to AUTH after a 334
  for (;;) {
    std::size_t end = pending.find("\r\n");
    if (end == std::string::npos) {
      // With reset-in-data, a partial message line already pending is enough to reset.
      if (inData && resetInData && !pending.empty()) {
        reply("<reset>");
        return;
      }
      if (!waitFor(client.get()))
        return;
      char buffer[4096];
      ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
      if (n <= 0)
        return;
      // While muted, bytes are still read so the socket stays drained, but they are dropped.
      if (!muted)
        pending.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    std::string line = pending.substr(0, end);
    // The CR LF is dropped here and added back to each message line below.
    pending.erase(0, end + 2);
    if (inData) {
      if (resetInData) {
        reply("<reset>");
        return;
      }
      if (line == ".") {
        inData = false;
        if (!reply(ReplyFor("<message>", "250 queued\r\n")))
          return;
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      message_ += line + "\r\n";
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.push_back(line);
    }
    std::string answer;
    // The first line after a 334 gets the <user> reply; if that is another 334, one more line is
    // owed and gets the <password> reply.
    if (authLines == 2) {
      answer = ReplyFor("<user>", "334 UGFzc3dvcmQ6\r\n");
      authLines = StartsWith(answer, "334") ? 1 : 0;
    } else if (authLines == 1) {
      answer = ReplyFor("<password>", "235 accepted\r\n");
      authLines = 0;
    } else {
      // The first matching prefix wins, so "EHLO client.test" takes the EHLO reply, and a line
      // matching nothing gets 500.
      static const std::vector<std::pair<std::string, std::string>> kDefaults = {
          {"HELO", "250 scripted.test\r\n"},
          {"EHLO", "250-scripted.test\r\n250 AUTH LOGIN\r\n"},
          {"STARTTLS", "454 TLS not available\r\n"},
          {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
          {"AUTH=LOGIN", "334 VXNlcm5hbWU6\r\n"},
          {"MAIL FROM", "250 sender ok\r\n"},
          {"RCPT TO", "250 recipient ok\r\n"},
          {"DATA", "354 go ahead\r\n"},
          {"QUIT", "221 bye\r\n<close>"},
      };
      answer = "500 unknown\r\n";
      for (const auto& [prefix, text] : kDefaults) {
        if (!StartsWith(line, prefix))
          continue;
        answer = ReplyFor(prefix, text);
        if (StartsWith(prefix, "AUTH") && StartsWith(answer, "334"))
          authLines = 2;
        if (prefix == "DATA" && answer == "<reset-in-data>") {
          answer = "354 go ahead\r\n";
          resetInData = true;
        }
        // A DATA reply that does not start with 354 keeps the session in command mode.
        if (prefix == "DATA" && StartsWith(answer, "354"))
          inData = true;
        break;
      }
    }
    if (!reply(answer))
      return;
  }
}

}  // namespace tarvelle::test
