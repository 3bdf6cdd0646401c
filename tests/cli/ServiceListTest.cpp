// The dynamic-DNS services are listed in one place, the service table (2-notify/DdnsServices);
// every text a person reads them in must name each one: the README, the man page, the help page
// and the usage text (made from the table), and `ddns services`, which the bash completion asks.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "2-notify/DdnsServices.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

// The part of `text` from `begin` up to `end`; empty when either is missing.
std::string Between(const std::string& text, std::string_view begin, std::string_view end) {
  std::size_t from = text.find(begin);
  if (from == std::string::npos)
    return {};
  std::size_t to = text.find(end, from + begin.size());
  return to == std::string::npos ? std::string() : text.substr(from, to - from);
}

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// `name` as a word of its own ("he" is not in "the").
bool NamesWord(const std::string& text, std::string_view name) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    bool startsWord = at == 0 || !IsWordByte(text[at - 1]);
    std::size_t after = at + name.size();
    if (startsWord && (after == text.size() || !IsWordByte(text[after])))
      return true;
  }
  return false;
}

TEST(ServiceList, EveryTextNamesEveryServiceOfTheTable) {
  const std::string source = TARVELLE_SOURCE_DIR;
  test::ProcessResult help = test::RunCli({"--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  struct Listing {
    std::string where;
    std::string text;  // the passage that lists the services
  };
  const Listing listings[] = {
      {"README.md", Between(test::ReadFile(source + "/README.md"), "Services:", "\n\n")},
      {"res/man/tarvelle-cli.1.in",
       Between(test::ReadFile(source + "/res/man/tarvelle-cli.1.in"), ".I SERVICE\n", ".I HOSTS")},
      {"res/help/Tarvelle.html",
       Between(test::ReadFile(source + "/res/help/Tarvelle.html"), "選擇服務", "</li>")},
      {"tarvelle-cli --help", Between(help.out, "SERVICE:", "HOSTS:")},
  };
  for (const Listing& listing : listings) {
    ASSERT_FALSE(listing.text.empty()) << listing.where << " no longer lists the services";
    for (const DdnsService& service : AllDdnsServices())
      EXPECT_TRUE(NamesWord(listing.text, service.name)) << listing.where << ": " << service.name;
  }

  test::TempDir dir;
  test::ProcessResult listed =
      test::RunCli({"--config", dir.File("Settings.reg").string(), "ddns", "services"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::string expected;
  for (const DdnsService& service : AllDdnsServices())
    expected.append(service.name).append("\n");
  EXPECT_EQ(listed.out, expected);
}

}  // namespace
}  // namespace tarvelle
