// The dynamic-DNS targets in the window: the list against the stored targets (both addresses a
// target holds, IPv6 updates stopped alone), add and edit through the editor with the targets'
// rules (a refused change explained and the editor opened again with what was typed, a target that
// waits for "IPv6" stored with a word), an edit that keeps the secret, and delete. The main
// window's menu item is in MainWindowTest.
#include "4-ui/windows/DdnsDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <filesystem>

#include "2-notify/DdnsTargetEdit.h"
#include "2-notify/DdnsTargets.h"
#include "4-ui/ids/DdnsTargetDialogIds.h"
#include "4-ui/windows/DdnsTargetDialog.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

class DdnsDialogTest : public ::testing::Test {
 protected:
  std::vector<std::string> Row(int row) {
    std::vector<std::string> cells;
    for (int column = 0; column < dialog.Model().columnCount(); ++column)
      cells.push_back(dialog.Model().item(row, column)->text().toStdString());
    return cells;
  }
  DdnsTarget Stored(const std::string& name) {
    return FindDdnsTarget(store.ReadAll(), name).value_or(DdnsTarget{});
  }

  test::TempDir dir;
  SettingsStore store{dir.File("Settings.reg")};
  DdnsDialog dialog{store};
  std::vector<std::string> messages;
};

TEST_F(DdnsDialogTest, AddEditAndDeleteFollowTheTargetsRules) {
  dialog.showMessage = [&](const QString& text) { messages.push_back(text.toStdString()); };
  int runs = 0;
  dialog.runEditor = [&](DdnsTargetDialog& editor) {
    ++runs;
    if (runs == 1) {
      // A plain http server is refused; what was typed comes back in the next run.
      editor.name = "home";
      editor.service = "dyndns2";
      editor.server = "http://members.example.net/nic/update";
      editor.hosts = "a.example.net,b.example.net";
      editor.user = "me";
      editor.secret = "s3cret";
      return true;
    }
    if (runs == 2) {
      EXPECT_EQ(editor.name, "home");
      EXPECT_EQ(editor.hosts, "a.example.net,b.example.net");
      editor.server = "https://members.example.net/nic/update";
      return true;
    }
    return false;
  };
  dialog.AddTarget();
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("無法儲存動態 DNS 目標："), std::string::npos) << messages[0];
  ASSERT_EQ(dialog.Model().rowCount(), 1);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"home", "dyndns2", "a.example.net,b.example.net", "-",
                                              "等待更新", "-"}));
  EXPECT_EQ(Stored("home").secret, "s3cret");

  // An edit with the secret box left empty keeps the secret and clears a stop.
  DdnsTarget stopped = Stored("home");
  stopped.stopped = "badauth";
  stopped.address = "61.2.3.4";
  stopped.address6 = "2001:db8::5";
  ASSERT_TRUE(store.Update([&](SettingsDocument& doc) {
    PutDdnsTarget(doc, stopped);
    return true;
  }));
  dialog.Refresh();
  EXPECT_EQ(Row(0)[3], "61.2.3.4,2001:db8::5");
  EXPECT_EQ(Row(0)[4], "已停止：badauth");
  dialog.List()->setCurrentIndex(dialog.Model().index(0, 0));
  dialog.runEditor = [&](DdnsTargetDialog& editor) {
    EXPECT_TRUE(editor.editing);
    EXPECT_EQ(editor.server, "https://members.example.net/nic/update");
    editor.hosts = "c.example.net";
    editor.secret.reset();
    return true;
  };
  dialog.EditTarget();
  EXPECT_EQ(Stored("home").secret, "s3cret");
  EXPECT_EQ(Stored("home").stopped, "");
  EXPECT_EQ(JoinHosts(Stored("home").hosts), "c.example.net");
  EXPECT_EQ(Row(0)[4], "等待更新");

  // IPv6 updates stopped alone: the IPv4 ones go on, and the list says both.
  DdnsTarget sixStopped = Stored("home");
  sixStopped.address = "61.2.3.4";
  sixStopped.accepted = sixStopped.revision;
  sixStopped.stopped6 = "nohost";
  ASSERT_TRUE(store.Update([&](SettingsDocument& doc) {
    PutDdnsTarget(doc, sixStopped);
    return true;
  }));
  dialog.Refresh();
  EXPECT_EQ(Row(0)[4], "已更新（IPv6 已停止：nohost）");

  // A template that can only be sent the IPv6 address while "IPv6" is 0: stored, with a word that
  // it waits for it; the edit ends the IPv6 stop too.
  dialog.List()->setCurrentIndex(dialog.Model().index(0, 0));
  dialog.runEditor = [&](DdnsTargetDialog& editor) {
    editor.service = "custom";
    editor.server = "https://ddns.example.net/six?a={ip6}&k={secret}";
    editor.user.clear();
    return true;
  };
  dialog.EditTarget();
  EXPECT_EQ(Stored("home").server, "https://ddns.example.net/six?a={ip6}&k={secret}");
  EXPECT_EQ(Stored("home").stopped6, "");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].find("「同時監看 IPv6 位址」"), std::string::npos) << messages[1];
  EXPECT_EQ(Row(0)[4], "等待更新");

  // A delete the file cannot take is explained, and the target stays.
  std::filesystem::remove(dir.File("Settings.reg.lock"));
  std::filesystem::create_directory(dir.File("Settings.reg.lock"));
  dialog.List()->setCurrentIndex(dialog.Model().index(0, 0));
  dialog.DeleteTarget();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2], "無法刪除動態 DNS 目標：Is a directory");
  EXPECT_EQ(dialog.Model().rowCount(), 1);
  std::filesystem::remove(dir.File("Settings.reg.lock"));

  dialog.List()->setCurrentIndex(dialog.Model().index(0, 0));
  dialog.DeleteTarget();
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_EQ(dialog.Model().rowCount(), 0);
  EXPECT_FALSE(FindDdnsTarget(store.ReadAll(), "home"));
}

TEST(DdnsTargetEditor, ListsTheServicesMasksTheSecretAndKeepsItWhenLeftEmpty) {
  DdnsTargetDialog editor;
  auto* services = editor.ControlAs<QComboBox>(ddns_target_dialog_ids::kService);
  ASSERT_NE(services, nullptr);
  for (const char* name : {"dyndns2", "noip", "duckdns", "custom"})
    EXPECT_GE(services->findText(name), 0) << name;
  EXPECT_EQ(editor.ControlAs<QLineEdit>(ddns_target_dialog_ids::kSecret)->echoMode(),
            QLineEdit::Password);

  editor.editing = true;
  editor.name = "home";
  editor.service = "duckdns";
  editor.ShowValues();
  EXPECT_TRUE(editor.ControlAs<QLineEdit>(ddns_target_dialog_ids::kName)->isReadOnly());
  EXPECT_EQ(services->currentText().toStdString(), "duckdns");
  editor.TakeValues();
  EXPECT_FALSE(editor.secret.has_value());
  editor.ControlAs<QLineEdit>(ddns_target_dialog_ids::kSecret)
      ->setText(QStringLiteral("new-token"));
  editor.TakeValues();
  EXPECT_EQ(editor.secret.value_or(""), "new-token");
}

// A target edited by hand may hold control characters in what the list shows: they are shown as
// the log shows them, and the target is still the one edited and deleted.
TEST_F(DdnsDialogTest, ControlCharactersOfAHandEditedTargetAreShownEscaped) {
  ASSERT_TRUE(store.Update([](SettingsDocument& document) {
    document.Set("DDNS.h\x1b[2Jome",
                 "service=noip&hosts=a.example.org%2Cb%1B%5D0%3Bx%07.example.org&user=bob&secret=x"
                 "&address=61.2.3.4%09&stopped=bad%00auth%1B%5B31m&retry=0&revision=0");
    return true;
  }));
  dialog.Refresh();
  ASSERT_EQ(dialog.Model().rowCount(), 1);
  std::vector<std::string> row = Row(0);
  row.resize(5);
  EXPECT_EQ(row, (std::vector<std::string>{"h\\x1b[2Jome", "noip",
                                           "a.example.org,b\\x1b]0;x\\x07.example.org",
                                           "61.2.3.4\\x09", "已停止：bad\\x00auth\\x1b[31m"}));
  dialog.List()->setCurrentIndex(dialog.Model().index(0, 0));
  dialog.DeleteTarget();
  EXPECT_EQ(dialog.Model().rowCount(), 0);
  EXPECT_TRUE(DdnsTargetsIn(store.ReadAll()).empty());
}

// The editor offers the zone, TTL and algorithm boxes only where the chosen service takes them,
// and what they hold reaches the stored target; a box greyed for the service is not sent.
TEST_F(DdnsDialogTest, TheEditorTakesZoneTtlAndAlgorithmWhereTheServiceDoes) {
  DdnsTargetDialog editor;
  editor.service = "rfc2136";
  editor.ShowValues();
  auto enabled = [&](int id) { return editor.Control(id)->isEnabled(); };
  using namespace ddns_target_dialog_ids;
  EXPECT_TRUE(enabled(kServer) && enabled(kZone) && enabled(kTtl) && enabled(kAlgorithm));
  auto* services = editor.ControlAs<QComboBox>(kService);
  services->setCurrentIndex(services->findText("noip"));
  EXPECT_TRUE(!enabled(kServer) && !enabled(kZone) && !enabled(kTtl) && !enabled(kAlgorithm));

  int runs = 0;
  dialog.showMessage = [&](const QString& text) { messages.push_back(text.toStdString()); };
  dialog.runEditor = [&](DdnsTargetDialog& shown) {
    if (++runs > 1)
      return false;
    shown.ShowValues();
    auto* list = shown.ControlAs<QComboBox>(kService);
    list->setCurrentIndex(list->findText("rfc2136"));
    const std::pair<int, const char*> typed[] = {
        {kName, "own"},
        {kServer, "ns1.example.org:5353"},
        {kHosts, "home.example.org"},
        {kUser, "tarvelle-key"},
        {kSecret, "U8mTQcA1/2QeiauYEhm+A7hAy02d7K3bg9zLmKUISwc="},
        {kZone, "example.org"},
        {kTtl, "60"}};
    for (const auto& [id, text] : typed)
      shown.ControlAs<QLineEdit>(id)->setText(QString::fromUtf8(text));
    auto* algorithms = shown.ControlAs<QComboBox>(kAlgorithm);
    algorithms->setCurrentIndex(algorithms->findText("hmac-sha512"));
    shown.TakeValues();
    return true;
  };
  dialog.AddTarget();
  EXPECT_TRUE(messages.empty()) << messages.front();
  DdnsTarget own = Stored("own");
  EXPECT_EQ(own.server + "|" + own.zone + "|" + std::to_string(own.ttl) + "|" + own.algorithm,
            "ns1.example.org:5353|example.org|60|hmac-sha512");
}

}  // namespace
}  // namespace tarvelle
