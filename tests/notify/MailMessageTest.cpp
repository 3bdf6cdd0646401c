// The message bytes, the Date value, base64, and the expansion of the body template.
#include <gtest/gtest.h>

#include "2-notify/Base64.h"
#include "2-notify/MailMessage.h"
#include "2-notify/MessageComposition.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::MakeTm;

TEST(MailMessage, HeaderBlockAndEndMarkerOfAnAsciiMessage) {
  std::string message =
      BuildMailMessage({"me@example.net", " a@x, b@y ", "", "Hello 100%", "<1.2@example.net>"},
                       "Sun, 06 Dec 2026 02:42:57 GMT");
  EXPECT_EQ(message,
            "From: me@example.net\r\n"
            "To:  a@x, b@y \r\n"
            "Cc: \r\n"
            "Subject: \r\n"
            "Date: Sun, 06 Dec 2026 02:42:57 GMT\r\n"
            "Message-ID: <1.2@example.net>\r\n"
            "\r\n"
            "Hello 100%\r\n\r\n.");
}

TEST(MailMessage, MessageIdIsUniqueUnderTheSendersDomainOrTheMachinesName) {
  FixedClock clock(MakeTm(2026, 12, 6, 10, 42, 57), MakeTm(2026, 12, 6, 2, 42, 57));
  struct Case {
    const char* sender;
    const char* host;
    const char* domain;
  };
  const Case cases[] = {
      {"me@example.net", "vm.lan", "@example.net>"},
      {"Me <me@mail.example.org>", "vm.lan", "@vm.lan>"},  // not a plain domain after the "@"
      {"nobody", "vm.lan", "@vm.lan>"},
      {"a@", "vm", "@vm>"},
      {"a@b", "bad name", "@b>"},
      {"x@y z", "bad name", "@localhost>"},
  };
  for (const Case& c : cases) {
    std::string id = MakeMessageId(c.sender, c.host, clock);
    EXPECT_TRUE(id.starts_with("<") && id.ends_with(c.domain)) << c.sender << " " << id;
    EXPECT_EQ(id.find_first_of(" \r\n"), std::string::npos) << id;
  }
  EXPECT_NE(MakeMessageId("me@example.net", "", clock), MakeMessageId("me@example.net", "", clock));
}

TEST(MailMessage, DotTransparency) {
  struct Case {
    const char* body;
    const char* sent;
  };
  const Case cases[] = {
      {"..Hello", "...Hello"},                     // nothing removed from the start
      {".net is a domain", "..net is a domain"},   // the first line too
      {"a\r\n.\r\nb", "a\r\n..\r\nb"},             // a lone dot line
      {"a\r\n.b\r\nc", "a\r\n..b\r\nc"},           // a dot line with text
      {"a\r\n.\r\n.\r\nb", "a\r\n..\r\n..\r\nb"},  // two lone dots in a row
      {"a\r\n.", "a\r\n.."},                       // a lone dot as the last line
      {"a.b\r\nc.", "a.b\r\nc."},                  // dots elsewhere untouched
      {"a\n.b\rc\r\n", "a\r\n..b\r\nc\r\n"},       // lone LF and CR become CR LF
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrepareBody(c.body), c.sent) << c.body;

  std::string message = BuildMailMessage({"f", "t", "s", "a\r\n.", ""}, "D");
  EXPECT_TRUE(message.ends_with("\r\n\r\na\r\n..\r\n\r\n.")) << message;
}

TEST(MailMessage, NonAsciiDeclaresUtf8AndEncodesTheSubject) {
  std::string message =
      BuildMailMessage({"me@example.net", "a@x", "IP更新通知", "目前的IP為1.2.3.4", ""}, "D");
  EXPECT_EQ(message,
            "From: me@example.net\r\n"
            "To: a@x\r\n"
            "Cc: \r\n"
            "Subject: =?UTF-8?B?SVDmm7TmlrDpgJrnn6U=?=\r\n"
            "Date: D\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n"
            "\r\n"
            "目前的IP為1.2.3.4\r\n\r\n.");

  // A long subject becomes several encoded words, none over 75 characters, none splitting a
  // character.
  std::string subject;
  for (int i = 0; i < 40; ++i)
    subject += "通";
  std::string encoded = EncodeSubject(subject);
  std::size_t start = 0, words = 0;
  while (start < encoded.size()) {
    std::size_t end = encoded.find("\r\n ", start);
    std::string word = encoded.substr(start, end == std::string::npos ? end : end - start);
    EXPECT_LE(word.size(), 75u);
    EXPECT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?="));
    ++words;
    start = end == std::string::npos ? encoded.size() : end + 3;
  }
  EXPECT_EQ(words, 3u);  // 120 bytes in words of 15 whole characters
  EXPECT_EQ(EncodeSubject("plain"), "plain");
}

TEST(MailMessage, DateValueIsUtcWithEnglishNames) {
  EXPECT_EQ(FormatDateHeader(MakeTm(2026, 12, 6, 2, 42, 57, 0)), "Sun, 06 Dec 2026 02:42:57 GMT");
  EXPECT_EQ(FormatDateHeader(MakeTm(2027, 1, 23, 0, 0, 0, 6)), "Sat, 23 Jan 2027 00:00:00 GMT");
  // The UTC side of the clock, never the local one (08:00 local, 8 hours ahead).
  FixedClock clock(MakeTm(2026, 12, 7, 8, 0, 0, 1), MakeTm(2026, 12, 7, 0, 0, 0, 1));
  EXPECT_EQ(FormatDateHeader(clock), "Mon, 07 Dec 2026 00:00:00 GMT");
}

TEST(MailMessage, Base64) {
  EXPECT_EQ(Base64::Encode(""), "");
  EXPECT_EQ(Base64::Encode("u"), "dQ==");
  EXPECT_EQ(Base64::Encode("us"), "dXM=");
  EXPECT_EQ(Base64::Encode("user"), "dXNlcg==");
  EXPECT_EQ(Base64::Encode(std::string("\xff\xfe\x00", 3)), "//4A");
  EXPECT_EQ(Base64::Encode(std::string(100, 'a')).find('\n'), std::string::npos);
}

TEST(MessageComposition, ExpandTemplate) {
  FixedClock clock(MakeTm(2026, 12, 6, 9, 5, 3, 0), MakeTm(2026, 12, 6, 1, 5, 3, 0));
  EXPECT_EQ(ExpandTemplate("<!--IP--!>/<!--IP--!>", "1.2.3.4", {}, clock), "1.2.3.4/1.2.3.4");
  EXPECT_EQ(ExpandTemplate("<!--ip--!>", "1.2.3.4", {}, clock), "<!--ip--!>");
  EXPECT_EQ(ExpandTemplate("<!--DATE--!> <!--TIME--!>", "1.2.3.4", {}, clock),
            " 2026 年 12 月 06 日 09:05:03");
  // Text inserted by one replacement is not scanned again by that replacement.
  EXPECT_EQ(ExpandTemplate("<!--IP--!>", "<!--IP--!>x", {}, clock), "<!--IP--!>x");

  std::string body = ExpandTemplate(kNewGroupBody, "203.0.113.5", {}, clock);
  EXPECT_EQ(body,
            " Tarvelle 偵測到站台的IP已變動\r\n"
            "\r\n"
            " 目前的IP為203.0.113.5\r\n"
            " 網站的位址變成 http://203.0.113.5\r\n"
            " FTP 站台的位址變成 ftp://203.0.113.5\r\n"
            " 更新日期： 2026 年 12 月 06 日\r\n"
            " 更新時間：09:05:03");
}

TEST(MessageComposition, IPv6PlaceholderAndNewGroupBody) {
  FixedClock clock(MakeTm(2026, 12, 6, 9, 5, 3, 0), MakeTm(2026, 12, 6, 1, 5, 3, 0));
  // The IPv4 placeholder is no part of the IPv6 one, nor the other way round.
  EXPECT_EQ(ExpandTemplate("<!--IP--!> <!--IP6--!> <!--ip6--!>", "61.2.3.4", "2001:db8::5", clock),
            "61.2.3.4 2001:db8::5 <!--ip6--!>");
  EXPECT_EQ(ExpandTemplate("[<!--IP6--!>]", "61.2.3.4", "", clock), "[]");

  // Without IPv6 a new group starts byte for byte as it always has.
  EXPECT_EQ(NewGroupBody(false), kNewGroupBody);
  EXPECT_EQ(ExpandTemplate(NewGroupBody(true), "203.0.113.5", "2001:db8::5", clock),
            " Tarvelle 偵測到站台的IP已變動\r\n"
            "\r\n"
            " 目前的IP為203.0.113.5\r\n"
            " 目前的IPv6為2001:db8::5\r\n"
            " 網站的位址變成 http://203.0.113.5\r\n"
            " FTP 站台的位址變成 ftp://203.0.113.5\r\n"
            " 更新日期： 2026 年 12 月 06 日\r\n"
            " 更新時間：09:05:03");
}

}  // namespace
}  // namespace tarvelle
