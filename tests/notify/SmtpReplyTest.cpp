// Reply reading apart from the socket: lines, multi-line replies, codes, the limits, and what an
// EHLO reply offers.
#include <gtest/gtest.h>

#include "2-notify/SmtpReply.h"

namespace tarvelle {
namespace {

// Feeds `bytes` and returns (code or -1 when incomplete, reply text).
std::pair<int, std::string> Read(const std::string& bytes) {
  SmtpLineSplitter lines;
  SmtpReplyAssembler reply;
  lines.Append(bytes);
  std::string line;
  for (;;) {
    if (lines.NextLine(line) != SmtpLineSplitter::Result::Line)
      return {-1, reply.Text()};
    SmtpReplyAssembler::Step step = reply.AddLine(line);
    if (step == SmtpReplyAssembler::Step::Complete)
      return {ReplyCode(reply.Text()), reply.Text()};
    if (step == SmtpReplyAssembler::Step::TooManyLines)
      return {-1, reply.Text()};
  }
}

TEST(SmtpReply, Replies) {
  struct Case {
    std::string bytes;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {"220 ready\r\n", 220, "220 ready"},
      {"250\r\n", 250, "250"},  // three digits alone
      {"220-first\r\n220 second\r\n", 220, "220-first\n220 second"},
      {"250-a\r\n251 b\r\n250 c\r\n", 250, "250-a\n251 b\n250 c"},  // other code: read on
      {"250-a\r\n250-b\r\n", -1, "250-a\n250-b\n"},                 // no last line yet
      {"ab\r\n250 x\r\n", 0, "ab250 x"},  // a short line is read on, and its text stays first
      {"250 lf only\n", 250, "250 lf only"},
      {"2\r5\r0 crs dropped\r\n", 250, "250 crs dropped"},
      {"abc\r\n", 0, "abc"},
      {" 25x\r\n", 25, " 25x"},
      {"-12 minus\r\n", -12, "-12 minus"},
  };
  for (const Case& c : cases) {
    auto [code, text] = Read(c.bytes);
    EXPECT_EQ(code, c.code) << c.bytes;
    EXPECT_EQ(text, c.text) << c.bytes;
  }
}

TEST(SmtpReply, Limits) {
  SmtpLineSplitter lines;
  std::string line;
  lines.Append(std::string(kMaxReplyLineBytes, 'x') + "\r\n");
  EXPECT_EQ(lines.NextLine(line), SmtpLineSplitter::Result::Line);
  lines.Append(std::string(kMaxReplyLineBytes + 1, 'x'));
  EXPECT_EQ(lines.NextLine(line), SmtpLineSplitter::Result::TooLong);

  SmtpReplyAssembler reply;
  for (std::size_t i = 0; i < kMaxReplyLines; ++i) {
    ASSERT_EQ(reply.AddLine("250-more"), SmtpReplyAssembler::Step::ReadOn);
  }
  EXPECT_EQ(reply.AddLine("250 last"), SmtpReplyAssembler::Step::TooManyLines);
}

TEST(SmtpReply, EhloOffers) {
  struct Case {
    std::string reply;
    bool startTls, eightBitMime, authLogin, authPlain;
  };
  const Case cases[] = {
      {"250-mx.example\n250-STARTTLS\n250-8BITMIME\n250 AUTH LOGIN PLAIN", true, true, true, true},
      {"250-mx.example\n250-starttls\n250 Auth plain", true, false, false, true},
      {"250-mx.example\n250-AUTH=LOGIN\n250 AUTH PLAIN CRAM-MD5", false, false, true, true},
      // The first line names the server, whatever it says; only whole keywords count.
      {"250 mx.example STARTTLS 8BITMIME", false, false, false, false},
      {"250-mx.example\n250-STARTTLSX\n250-XAUTH LOGIN\n250 AUTH PLAINLY", false, false, false,
       false},
      {"250 mx.example", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EhloOffers offers = ParseEhloOffers(c.reply);
    EXPECT_EQ(offers.startTls, c.startTls);
    EXPECT_EQ(offers.eightBitMime, c.eightBitMime);
    EXPECT_EQ(offers.authLogin, c.authLogin);
    EXPECT_EQ(offers.authPlain, c.authPlain);
  }
}

}  // namespace
}  // namespace tarvelle
