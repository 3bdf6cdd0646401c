// The "MailRetry" lines: a name keeps its blanks and tabs; a damaged line is skipped, not guessed.
#include "1-core/WaitingMail.h"

#include <gtest/gtest.h>

namespace tarvelle {
namespace {

// The first entry's fingerprint fills all 64 bits and the second's time is negative, so both must
// survive the write and read unchanged.
TEST(WaitingMail, LinesReadBackAsWrittenAndDamagedOnesAreSkipped) {
  std::vector<WaitingMail> written = {
      {.since = 1797160764, .lasting = false, .fingerprint = 0x0123456789abcdefull, .group = "A"},
      {.since = -5, .lasting = true, .fingerprint = 7, .group = " Office\twith tab "},
  };
  std::string text = WriteWaiting(written);
  // Four damaged lines follow the two good ones: one with no tab-separated fields, one with an
  // unknown kind letter, one whose fingerprint field is not a valid number, and one with an empty
  // time. None of them may add an entry.
  text += "garbage\n12\tX\t1\tbad kind\n12\tP\tzz\tbad fingerprint\n\tP\t1\tno time\n";
  std::vector<WaitingMail> read = ReadWaiting(text);
  // The whole text is printed on failure, so a stray entry can be traced to the line that produced
  // it.
  ASSERT_EQ(read.size(), 2u) << text;
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].since, written[i].since);
    EXPECT_EQ(read[i].lasting, written[i].lasting);
    EXPECT_EQ(read[i].fingerprint, written[i].fingerprint);
    EXPECT_EQ(read[i].group, written[i].group);
  }
}

TEST(WaitingMail, FingerprintFollowsTheGroupAndTheLogin) {
  MailGroup group;
  group.name = "A";
  group.smtpServer = "mail.example.net:587";
  AppSettings settings;
  settings.authLogin = 1;
  settings.authUser = "me";
  settings.authPassword = "old";
  std::uint64_t before = Fingerprint(group, settings);
  group.name = "Renamed";  // the name is not what the mail depends on
  EXPECT_EQ(Fingerprint(group, settings), before);
  settings.authPassword = "new";
  EXPECT_NE(Fingerprint(group, settings), before);
  // Restoring the password means the last difference comes from the recipients alone.
  settings.authPassword = "old";
  group.recipients = "b@example.net";
  EXPECT_NE(Fingerprint(group, settings), before);
}

}  // namespace
}  // namespace tarvelle
