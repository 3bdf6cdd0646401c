// The "Email" value's bytes against hand-written ones, both layouts, both length escapes, values
// that end early and values with bytes after their records.
#include <gtest/gtest.h>

#include "2-notify/StoredGroups.h"

namespace tarvelle {
namespace {

MailGroup Group(std::string name, std::string body = "", std::int32_t enabled = 1) {
  MailGroup g;
  g.name = std::move(name);
  g.body = std::move(body);
  g.sender = "s";
  g.smtpServer = "h";
  g.subject = "S";
  g.recipients = "r";
  g.enabled = enabled;
  return g;
}

const Bytes kOneGroup = {0x01, 0x00, 0x01, 0x41, 0x00, 0x01, 0x73, 0x01, 0x68,
                         0x01, 0x53, 0x01, 0x72, 0x01, 0x00, 0x00, 0x00};

TEST(StoredGroups, WritesTheDocumentedBytes) {
  EXPECT_EQ(WriteStoredGroups({Group("A")}), kOneGroup);
  EXPECT_EQ(WriteStoredGroups({}), (Bytes{0x00, 0x00}));

  // Length prefixes at each boundary: 254 fits one byte, 255 and 65533 take 0xFF + 2 bytes,
  // 65534 takes 0xFF 0xFFFF + 4 bytes.
  struct Case {
    std::size_t length;
    Bytes prefix;
  };
  for (const Case& c :
       {Case{254, {0xFE}}, Case{255, {0xFF, 0xFF, 0x00}}, Case{300, {0xFF, 0x2C, 0x01}},
        Case{65533, {0xFF, 0xFD, 0xFF}}, Case{65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        Case{70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}}}) {
    Bytes bytes = WriteStoredGroups({Group("A", std::string(c.length, 'x'))});
    Bytes prefix(bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(c.prefix.size()));
    EXPECT_EQ(prefix, c.prefix) << "body of " << c.length << " bytes";
    std::vector<MailGroup> back;
    ASSERT_TRUE(ReadStoredGroups(bytes, true, back));
    EXPECT_EQ(back.at(0).body.size(), c.length);
  }
}

TEST(StoredGroups, CountEscapeAbove65534Records) {
  std::vector<MailGroup> many(65535, Group("", "", 0));
  Bytes bytes = WriteStoredGroups(many);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
  std::vector<MailGroup> back;
  ASSERT_TRUE(ReadStoredGroups(bytes, true, back));
  EXPECT_EQ(back, many);
}

TEST(StoredGroups, ReadsBothLayouts) {
  std::vector<MailGroup> back;
  ASSERT_TRUE(ReadStoredGroups(kOneGroup, true, back));
  EXPECT_EQ(back, std::vector<MailGroup>{Group("A")});

  // Without the enabled field ("Version" 0) every group is enabled.
  Bytes old = {0x02, 0x00, 0x01, 0x41, 0x00, 0x01, 0x73, 0x01, 0x68, 0x01,
               0x53, 0x01, 0x72, 0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00};
  ASSERT_TRUE(ReadStoredGroups(old, false, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], Group("A"));
  EXPECT_EQ(back[1].name, "B");
  EXPECT_EQ(back[1].enabled, 1);
  EXPECT_EQ(back[1].recipients, "");

  Bytes disabled = WriteStoredGroups({Group("A", "", 0)});
  ASSERT_TRUE(ReadStoredGroups(disabled, true, back));
  EXPECT_EQ(back.at(0).enabled, 0);
}

TEST(StoredGroups, RefusesValuesThatEndInsideARecord) {
  std::vector<MailGroup> back{Group("left over")};
  for (std::size_t cut = 0; cut < kOneGroup.size(); ++cut) {
    Bytes truncated(kOneGroup.begin(), kOneGroup.begin() + static_cast<long>(cut));
    EXPECT_FALSE(ReadStoredGroups(truncated, true, back)) << "cut at " << cut;
    EXPECT_TRUE(back.empty());
  }
  // Bytes after the last record are left unread and counted.
  Bytes trailing = kOneGroup;
  trailing.insert(trailing.end(), {0x00, 0x07, 0x41});
  std::size_t left = 0;
  ASSERT_TRUE(ReadStoredGroups(trailing, true, back, &left));
  EXPECT_EQ(back, std::vector<MailGroup>{Group("A")});
  EXPECT_EQ(left, 3u);
  // A count of four billion records in a few bytes is refused without reserving for it.
  EXPECT_FALSE(ReadStoredGroups(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true, back));
  // A 4-byte string length beyond the value.
  EXPECT_FALSE(
      ReadStoredGroups(Bytes{0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, true, back));
}

}  // namespace
}  // namespace tarvelle
