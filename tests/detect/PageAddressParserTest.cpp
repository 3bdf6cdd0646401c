/*
 * Checks how an address is picked out of a fetched page. ExtractAddressFromPage takes the first
 * word that is a complete, accepted address fit for the Internet, and reports the first complete
 * address it passed over. When the body was cut short, it holds back the word the cut may have
 * shortened. TakeAddressPrefix and IsAcceptedAddress are also checked on their own as the word and
 * address rules behind this.
 */
#include "2-detect/PageAddressParser.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelle {
namespace {

struct PageCase {
  const char* name;
  std::string page;
  std::string address;
  // The cut flag applies only to the body's end; the first table's cases are all whole pages.
  bool cut = false;  // the page is the start of a longer body
};

TEST(PageAddressParser, FindsTheFirstAcceptedAddressAsWritten) {
  const PageCase cases[] = {
      {"plain text", "61.2.3.4\n", "61.2.3.4"},
      {"html around it", "<html><body>Current IP Address: 61.2.3.4</body></html>", "61.2.3.4"},
      {"tag glued after it", "<b>IP 61.2.3.4</b>", "61.2.3.4"},
      {"letters before it", "IP:61.2.3.4", ""},
      {"year before it", "(c) 2024 your address: 61.2.3.4", "61.2.3.4"},
      {"brackets", "your address: [61.2.3.4]", ""},
      {"cr lf around it", "addr\r\n61.2.3.4\r\nnext", "61.2.3.4"},
      {"line break glues nothing", "61.2.3.4\r\n5", "61.2.3.4"},
      {"tab is not a break", "x\t61.2.3.4", ""},
      {"empty", "", ""},
      {"no address", "<html>hello world</html>", ""},
      {"ends at nul", std::string("x \0 61.2.3.4", 12), ""},
      {"first of two", "61.2.3.4 70.8.9.10", "61.2.3.4"},
      {"leading zeros", "010.1.1.1 61.2.3.4", "61.2.3.4"},
      {"three parts", "1.2.3 61.2.3.4", "61.2.3.4"},
      {"part over 255", "1.2.3.256 61.2.3.4", "61.2.3.4"},
      {"five parts", "1.2.3.4.5 61.2.3.4", "61.2.3.4"},
      {"broadcast", "255.255.255.255 61.2.3.4", "61.2.3.4"},
      {"trailing dot", "61.2.3.4. 7.7.7.7", "7.7.7.7"},
      {"zero parts", "0.0.0.0", ""},
      {"many spaces", "     61.2.3.4     ", "61.2.3.4"},
  };
  for (const PageCase& c : cases) {
    EXPECT_EQ(ExtractAddressFromPage(c.page, c.cut), c.address) << c.name;
  }
}

// Hotspot and router pages name private addresses; only an Internet address is taken, and the
// first complete address passed over is handed back so the log can name it.
TEST(PageAddressParser, PassesOverAddressesThatCannotBeTheInternetAddress) {
  struct Case {
    const char* name;
    std::string page;
    std::string address;
    std::string passedOver;
  };
  const Case cases[] = {
      {"hotspot", "Please log in to the hotspot at 192.168.1.1", "", "192.168.1.1"},
      {"router then public", "Router 10.0.0.1 says your IP is 61.2.3.4", "61.2.3.4", "10.0.0.1"},
      {"loopback then public", "127.0.0.2 203.0.113.5", "203.0.113.5", "127.0.0.2"},
      {"shared then public 172", "CGN 100.64.3.3 WAN 172.58.1.2", "172.58.1.2", "100.64.3.3"},
      {"first of several passed over", "192.168.1.1 172.16.0.1 198.18.0.5", "", "192.168.1.1"},
      {"incomplete words are not named", "1.2.3 192.0.0.9", "", "192.0.0.9"},
      {"public first", "61.2.3.4 192.168.1.1", "61.2.3.4", ""},
      {"none at all", "<html>log in</html>", "", ""},
  };
  for (const Case& c : cases) {
    // A fresh string per case, so a case that passes over nothing must leave it empty.
    std::string passedOver;
    EXPECT_EQ(ExtractAddressFromPage(c.page, false, &passedOver), c.address) << c.name;
    EXPECT_EQ(passedOver, c.passedOver) << c.name;
  }
}

TEST(PageAddressParser, ACutBodyNeverOffersTheWordTheCutMayHaveShortened) {
  const PageCase cases[] = {
      {"cut inside the address", "Your IP: 203.0.113.7", "", true},
      {"same page whole", "Your IP: 203.0.113.7", "203.0.113.7", false},
      {"only word", "61.2.3.4", "", true},
      {"cut inside a tag after it", "IP 61.2.3.4</b", "", true},
      {"earlier address", "61.2.3.4 then 203.0.113.7", "61.2.3.4", true},
      {"cut after a space", "Your IP: 203.0.113.77 ", "203.0.113.77", true},
      {"cut after a line break", "203.0.113.77\r\n", "203.0.113.77", true},
      {"text ends at nul before the cut", std::string("IP 61.2.3.4\0xx", 14), "61.2.3.4", true},
      {"cut empty page", "", "", true},
  };
  for (const PageCase& c : cases) {
    EXPECT_EQ(ExtractAddressFromPage(c.page, c.cut), c.address) << c.name;
  }
}

TEST(PageAddressParser, TakeAddressPrefixKeepsTheLeadingAddressCharacters) {
  // Leading address characters are kept until one that cannot belong to an address, here the '<'
  // of a tag.
  EXPECT_EQ(TakeAddressPrefix("61.2.3.4</b>"), "61.2.3.4");
  // Brackets count as address characters here, so they are kept, though IsAcceptedAddress rejects
  // the bracketed form.
  EXPECT_EQ(TakeAddressPrefix("[61.2.3.4]x"), "[61.2.3.4]");
  EXPECT_EQ(TakeAddressPrefix("  61.2.3.4  x"), "61.2.3.4");
  // Letters at the start give an empty prefix rather than a skip to the digits.
  EXPECT_EQ(TakeAddressPrefix("IP:61.2.3.4"), "");
  EXPECT_EQ(TakeAddressPrefix("   "), "");
}

TEST(PageAddressParser, AcceptsOnlyCompleteDottedDecimalAddresses) {
  for (const char* good : {"0.0.0.0", "1.2.3.4", "255.255.255.254", "192.168.100.200"}) {
    EXPECT_TRUE(IsAcceptedAddress(good)) << good;
  }
  // Leading zeros, a part over 255, a missing or extra part, a trailing space, hex text and the
  // broadcast address are all refused.
  for (const char* bad :
       {"", "2024", "1.2", "1.2.3", "01.2.3.4", "1.2.3.04", "1.2.3.256", "1234.1.1.1", "1..2.3",
        ".1.2.3", "1.2.3.4.", "255.255.255.255", "[1.2.3.4]", "1.2.3.4 ", "0x1.2.3.4"}) {
    EXPECT_FALSE(IsAcceptedAddress(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarvelle
