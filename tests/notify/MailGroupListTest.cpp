// The group list's rules: reversed filling, rebuilding from rows and check boxes, the name search,
// add/edit/delete with their clash and recorded-server rules, and the stored value behind them.
#include <gtest/gtest.h>

#include <functional>

#include "1-core/SettingsKeys.h"
#include "2-notify/GroupListSource.h"
#include "2-notify/MailGroupList.h"
#include "2-notify/StoredGroups.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

class MailGroupListTest : public ::testing::Test {
 protected:
  // Stores groups of these names (stored order) and loads them into a filled list.
  void Store(const std::vector<std::string>& names, const std::string& server = "old.smtp") {
    std::vector<MailGroup> groups;
    for (const std::string& name : names) {
      MailGroup g;
      g.name = name;
      g.recipients = name + "@example.net";
      g.smtpServer = server;
      groups.push_back(g);
    }
    ASSERT_TRUE(store.WriteBytes(keys::kEmail, WriteStoredGroups(groups)));
    ASSERT_TRUE(store.WriteInt(keys::kVersion, 1));
    ASSERT_TRUE(list.LoadGroups(1));
    list.FillGroupList();
    shown = store.ReadBytes(keys::kEmail);
  }

  // The rows' rules as the window runs them: on the list as shown, stored in one hold of the lock.
  GroupChange Add(const GroupFields& fields, const std::string& server) {
    return list.EditShown(shown, [&](MailGroupList& rows) { return rows.AddRow(fields, server); });
  }
  GroupChange Edit(std::size_t row, const GroupFields& fields, const std::string& server) {
    return list.EditShown(shown,
                          [&](MailGroupList& rows) { return rows.EditRow(row, fields, server); });
  }
  GroupChange Delete(std::size_t row) {
    return list.EditShown(shown, [&](MailGroupList& rows) { return rows.DeleteRow(row); });
  }

  std::vector<std::string> StoredNames() {
    MailGroupList reread(store);
    reread.LoadGroups(store.ReadInt(keys::kVersion, 0));
    std::vector<std::string> names;
    for (const MailGroup& g : reread.Groups())
      names.push_back(g.name);
    return names;
  }

  std::size_t RowOf(const std::string& name) {
    for (std::size_t i = 0; i < list.Rows().size(); ++i) {
      if (list.Rows()[i].record.name == name)
        return i;
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
  }

  test::TempDir dir;
  SettingsStore store{dir.File("Settings.reg")};
  MailGroupList list{store};
  std::optional<Bytes> shown;  // what the list last read or wrote
};

GroupFields Named(const std::string& name) {
  return GroupFields{.name = name, .body = "b", .sender = "s", .subject = "t", .recipients = "r"};
}

TEST_F(MailGroupListTest, FillShowsStoredOrderReversedAndRebuildStoresRows) {
  Store({"G1", "G2", "G3"});
  ASSERT_EQ(list.Rows().size(), 3u);
  EXPECT_EQ(list.Rows()[0].record.name, "G3");
  EXPECT_EQ(list.Rows()[2].record.name, "G1");
  EXPECT_EQ(list.Selection(), std::optional<std::size_t>(0));
  list.SetChecked(1, false);  // G2's box cleared
  ASSERT_TRUE(list.RebuildGroups());
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"G1", "G2", "G3"}));  // the order kept
  EXPECT_EQ(list.Groups()[1].enabled, 0);
  EXPECT_EQ(list.Groups()[0].enabled, 1);
}

TEST_F(MailGroupListTest, AddAndEditFollowTheClashRules) {
  enum class Op { Add, Edit };
  struct Case {
    const char* what;
    std::vector<std::string> stored;  // stored order: the list shows it reversed
    Op op;
    std::string row;  // the edited row's name
    std::string name;
    GroupChange expected;
  };
  const Case cases[] = {
      {"prefix of a listed name", {"Office2"}, Op::Add, "", "Off", GroupChange::NameClash},
      {"longer name", {"Office2"}, Op::Add, "", "Office22", GroupChange::Stored},
      {"other letter case", {"Office2"}, Op::Add, "", "office2", GroupChange::NameClash},
      {"empty name, empty list", {}, Op::Add, "", "", GroupChange::Stored},
      {"empty name, one row", {"A"}, Op::Add, "", "", GroupChange::NameClash},
      {"Off unchanged, Office2 listed above",
       {"Off", "Office2"},
       Op::Edit,
       "Off",
       "Off",
       GroupChange::NameClash},
      {"Off unchanged, Office2 listed below",
       {"Office2", "Off"},
       Op::Edit,
       "Off",
       "Off",
       GroupChange::Stored},
      {"Sales to Office, Office2 above",
       {"Sales", "Office2"},
       Op::Edit,
       "Sales",
       "Office",
       GroupChange::NameClash},
      {"Sales to Office, Office2 below",
       {"Office2", "Sales"},
       Op::Edit,
       "Sales",
       "Office",
       GroupChange::NameClash},
      {"rename to a free name",
       {"Sales", "Office2"},
       Op::Edit,
       "Sales",
       "Marketing",
       GroupChange::Stored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store(c.stored);
    std::vector<std::string> before = StoredNames();
    GroupChange result = c.op == Op::Add ? Add(Named(c.name), "new.smtp")
                                         : Edit(RowOf(c.row), Named(c.name), "new.smtp");
    EXPECT_EQ(result, c.expected);
    std::vector<std::string> after = StoredNames();
    if (c.expected == GroupChange::NameClash) {
      EXPECT_EQ(after, before);  // nothing stored, nothing changed
      continue;
    }
    if (c.op == Op::Add) {
      // Stored last, shown at the top of the reversed list.
      std::vector<std::string> expected = before;
      expected.push_back(c.name);
      EXPECT_EQ(after, expected);
      EXPECT_EQ(list.Rows()[0].record.name, c.name);
    } else {
      EXPECT_EQ(after.size(), before.size());
      EXPECT_EQ(list.Rows()[RowOf(c.name)].record.name, c.name);
    }
  }
}

TEST_F(MailGroupListTest, AddAndEditRecordTheCurrentServerOthersKeepTheirs) {
  Store({"A", "B"}, "old.smtp");
  list.SetChecked(RowOf("B"), false);
  ASSERT_EQ(Edit(RowOf("B"), Named("B"), "new.smtp"), GroupChange::Stored);
  ASSERT_EQ(Add(Named("C"), "newer.smtp"), GroupChange::Stored);
  const GroupRow& a = list.Rows()[RowOf("A")];
  const GroupRow& b = list.Rows()[RowOf("B")];
  const GroupRow& c = list.Rows()[RowOf("C")];
  EXPECT_EQ(a.record.smtpServer, "old.smtp");
  EXPECT_EQ(b.record.smtpServer, "new.smtp");
  EXPECT_FALSE(b.checked);  // the edit leaves the check box alone
  EXPECT_EQ(b.record.sender, "s");
  EXPECT_EQ(c.record.smtpServer, "newer.smtp");
  EXPECT_TRUE(c.checked);
  EXPECT_EQ(c.record.enabled, 1);

  ASSERT_EQ(Delete(RowOf("A")), GroupChange::Stored);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"B", "C"}));
}

TEST_F(MailGroupListTest, OldLayoutLoadsEnabledAndIsWrittenBackWithTheField) {
  // Two groups of six strings each, as written before the enabled field existed.
  Bytes old = {0x02, 0x00, 0x01, 0x41, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00};
  ASSERT_TRUE(store.WriteBytes(keys::kEmail, old));
  ASSERT_TRUE(list.LoadGroups(store.ReadInt(keys::kVersion, 0)));
  ASSERT_EQ(list.Groups().size(), 2u);
  EXPECT_EQ(list.Groups()[1].enabled, 1);
  list.FillGroupList();
  ASSERT_TRUE(list.RebuildGroups());
  EXPECT_EQ(store.ReadBytes(keys::kEmail)->size(), old.size() + 8);
  // Written with the field, so "Version" must say so before anything reads it again.
  EXPECT_EQ(store.ReadInt(keys::kVersion, 0), 1);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(MailGroupListTest, ValueInTheOtherLayoutThanVersionSaysIsReadAsWhatItIs) {
  // What a save interrupted between "Email" and "Version" leaves: new records, old version.
  MailGroup a;
  a.name = "A";
  ASSERT_TRUE(store.WriteBytes(keys::kEmail, WriteStoredGroups({a})));
  ASSERT_TRUE(list.LoadGroups(0));
  ASSERT_EQ(list.Groups().size(), 1u);
  EXPECT_EQ(list.Groups()[0].name, "A");
  EXPECT_FALSE(list.Damaged());
}

TEST_F(MailGroupListTest, DamagedValueLoadsAsNoGroupsAndIsKeptBesideTheFile) {
  Bytes damaged = {0x03, 0x00, 0x01, 0x41};
  ASSERT_TRUE(store.WriteBytes(keys::kEmail, damaged));
  EXPECT_FALSE(list.LoadGroups(1));
  EXPECT_TRUE(list.Groups().empty());
  ASSERT_TRUE(list.Damaged());
  ASSERT_FALSE(list.DamagedCopy().empty());
  EXPECT_EQ(list.DamagedCopy().parent_path(), dir.Path());
  EXPECT_EQ(test::ReadFile(list.DamagedCopy()), std::string("\x03\x00\x01\x41", 4));
  // Loading it again keeps the one copy.
  list.LoadGroups(1);
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    copies += entry.path().filename().string().find("damaged") != std::string::npos;
  }
  EXPECT_EQ(copies, 1);
}

// All records there and bytes after them: the groups load, nothing is set aside, and the next save
// writes the records alone.
TEST_F(MailGroupListTest, BytesAfterTheLastRecordAreIgnored) {
  MailGroup a, b;
  a.name = "A";
  b.name = "B";
  Bytes value = WriteStoredGroups({a, b});
  value.insert(value.end(), {0x01, 0x02, 0x03});
  ASSERT_TRUE(store.WriteBytes(keys::kEmail, value));
  ASSERT_TRUE(store.WriteInt(keys::kVersion, 1));
  ASSERT_TRUE(list.LoadGroups(1));
  EXPECT_FALSE(list.Damaged());
  EXPECT_TRUE(list.DamagedCopy().empty());
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"A", "B"}));
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos);
  list.FillGroupListInStoredOrder();
  ASSERT_TRUE(list.RebuildGroups());
  EXPECT_EQ(store.ReadBytes(keys::kEmail), WriteStoredGroups({a, b}));
}

TEST_F(MailGroupListTest, SizeLimitIsOneMebibyte) {
  Store({"A"});
  GroupFields big = Named("Big");
  big.body.assign(kMaxStoredGroupsBytes, 'x');
  EXPECT_EQ(Add(big, "s"), GroupChange::TooLarge);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"A"}));  // the earlier value stays

  big.body.assign(600 * 1024, 'x');  // far past the old 4096-byte limit, within 1 MiB
  ASSERT_EQ(Delete(RowOf("Big")), GroupChange::Stored);
  EXPECT_EQ(Add(big, "s"), GroupChange::Stored);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"A", "Big"}));

  // A longer value, written by someone else, is not read; it is kept before a save replaces it.
  MailGroup hugeGroup;
  hugeGroup.body.assign(kMaxStoredGroupsBytes, 'x');
  Bytes huge = WriteStoredGroups({hugeGroup});
  ASSERT_TRUE(store.WriteBytes(keys::kEmail, huge));
  EXPECT_FALSE(list.LoadGroups(1));
  EXPECT_TRUE(list.Groups().empty());
  ASSERT_TRUE(list.Damaged());
  ASSERT_FALSE(list.DamagedCopy().empty());
  EXPECT_EQ(std::filesystem::file_size(list.DamagedCopy()), huge.size());
}

// The desktop program shows the groups newest first; over three starts, whatever it does with
// them, the stored order stays the order they were stored in.
TEST_F(MailGroupListTest, StoredOrderSurvivesThreeStartsOfTheWindow) {
  struct Case {
    const char* what;
    std::function<void(GroupListSource&, int)> act;  // at the n-th start
    std::vector<std::string> after;                  // stored after the third start
  };
  auto record = [](GroupListSource& source, const std::string& name) {
    for (const GroupRow& row : source.List().Rows()) {
      if (row.record.name == name)
        return row.record;
    }
    ADD_FAILURE() << "no row " << name;
    return MailGroup{};
  };
  const Case cases[] = {
      {"a check rebuilds the groups",
       [](GroupListSource& source, int) { source.RebuildGroups(); },
       {"A", "B", "C", "D"}},
      {"a tick",
       [&](GroupListSource& source, int start) {
         source.SetChecked(record(source, "B"), start % 2 == 0);
       },
       {"A", "B", "C", "D"}},
      {"an add",
       [](GroupListSource& source, int start) {
         source.Add(Named("E" + std::to_string(start)), "new.smtp");
       },
       {"A", "B", "C", "D", "E0", "E1", "E2"}},
      {"another program adds meanwhile",
       [&](GroupListSource& source, int start) {
         MailGroupList cli(store);
         cli.EditStored([&](MailGroupList& rows) {
           return rows.AddRow(Named("F" + std::to_string(start)), "s");
         });
         source.Refresh();
         source.RebuildGroups();
       },
       {"A", "B", "C", "D", "F0", "F1", "F2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store({"A", "B", "C", "D"});
    for (int start = 0; start < 3; ++start) {
      GroupListSource source(store);
      source.Load(store.ReadInt(keys::kVersion, 0));
      c.act(source, start);
      source.RebuildGroups();  // the check every start runs
      ASSERT_EQ(source.List().Rows().size(), StoredNames().size());
      EXPECT_EQ(source.List().Rows().back().record.name, "A");  // shown newest first
    }
    EXPECT_EQ(StoredNames(), c.after);
  }
}

}  // namespace
}  // namespace tarvelle
