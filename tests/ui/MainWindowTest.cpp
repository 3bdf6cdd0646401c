// The main window on the offscreen platform, built on a throw-away settings file: the group list
// against the stored groups, the commands through the editor, the log pane, the context menu, the
// buttons during a check, and the ways the window ends.
#include "4-ui/windows/MainWindow.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/wait.h>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "1-core/Clock.h"
#include "1-core/SettingsKeys.h"
#include "2-notify/MessageComposition.h"
#include "2-notify/StoredGroups.h"
#include "4-ui/AppPictures.h"
#include "4-ui/QtEventPump.h"
#include "4-ui/SystemTray.h"
#include "4-ui/ids/MailGroupDialogIds.h"
#include "4-ui/windows/MailGroupDialog.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/FindNoAddress.h"

namespace tarvelle {
namespace {

namespace ids = main_window_ids;

MailGroup Group(std::string name, std::string server = "old.example", bool enabled = true) {
  MailGroup g;
  g.name = std::move(name);
  g.recipients = "to-" + g.name + "@example.com";
  g.smtpServer = std::move(server);
  g.enabled = enabled ? 1 : 0;
  return g;
}

GroupFields Typed(std::string name, std::string body = "") {
  GroupFields fields;
  fields.name = std::move(name);
  fields.body = std::move(body);
  return fields;
}

std::vector<std::string> Names(const std::vector<MailGroup>& groups) {
  std::vector<std::string> names;
  for (const MailGroup& g : groups)
    names.push_back(g.name + (g.enabled ? "" : " (off)"));
  return names;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void Store(const std::vector<MailGroup>& groups) {
    store.WriteBytes(keys::kEmail, WriteStoredGroups(groups));
    store.WriteInt(keys::kVersion, 1);
  }
  std::vector<MailGroup> Stored() const {
    std::vector<MailGroup> groups;
    auto bytes = store.ReadBytes(keys::kEmail);
    if (bytes)
      ReadStoredGroups(*bytes, true, groups);
    return groups;
  }
  MainWindow& Window() {
    if (!window) {
      window = std::make_unique<MainWindow>(store, pump, clock, store.ReadInt(keys::kVersion, 0));
      window->UserPrompts().runEditor = [this](MailGroupDialog& editor) {
        editorCaptions.push_back(editor.title);
        if (!typed)
          return false;
        editor.group.name = typed->name;
        editor.group.sender = typed->sender;
        editor.group.recipients = typed->recipients;
        editor.group.subject = typed->subject;
        editor.group.body = typed->body;
        return true;
      };
      window->UserPrompts().showMessage = [this](const QString& text) {
        messages.push_back(text.toStdString());
      };
    }
    return *window;
  }
  std::vector<std::string> ShownNames() {
    std::vector<std::string> names;
    QAbstractItemModel* model = List()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      names.push_back(
          model->index(row, 0).data().toString().toStdString() +
          (model->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? "" : " (off)"));
    }
    return names;
  }
  QTreeView* List() { return Window().ControlAs<QTreeView>(ids::kGroupList); }
  QListWidget* Pane() { return Window().ControlAs<QListWidget>(ids::kLogPane); }
  QLineEdit* Address6() { return Window().ControlAs<QLineEdit>(ids::kAddress6); }
  // The item of `command` in the menu a right click on the window opens; the menu stays open.
  QAction* MenuItem(ContextCommand command) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            Window().mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&Window(), &event);
    for (QMenu* open : Window().findChildren<QMenu*>()) {
      if (!open->isVisible())
        continue;
      for (QAction* action : open->actions()) {
        if (action->data().value<ContextCommand>() == command)
          return action;
      }
    }
    return nullptr;
  }
  void CloseMenus() {
    for (QMenu* open : Window().findChildren<QMenu*>())
      open->close();
    QApplication::processEvents();
  }
  // Where the template places control `id`, at the window's first size.
  QRect TemplateRect(int id) {
    for (const ControlTemplate& control : Window().Template().controls) {
      if (control.id == id)
        return Window().Units().ToPixels(control.rect);
    }
    return {};
  }
  void SelectRow(int row) {
    List()->selectionModel()->setCurrentIndex(
        List()->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  test::TempDir dir;
  SettingsStore store{dir.File("Settings.reg")};
  QtEventPump pump;
  FixedClock clock{test::MakeTm(2026, 12, 13, 9, 30, 5), test::MakeTm(2026, 12, 13, 1, 30, 5)};
  std::unique_ptr<MainWindow> window;
  std::optional<GroupFields> typed;
  std::vector<std::string> editorCaptions;
  std::vector<std::string> messages;
};

TEST_F(MainWindowTest, ListShowsTheStoredGroupsReversedAndStoresEachTickAtOnce) {
  Store({Group("G1"), Group("G2", "h", false), Group("G3")});
  Window();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"G3", "G2 (off)", "G1"}));
  QAbstractItemModel* model = List()->model();
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString().toStdString(), "群組設定檔名稱");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString().toStdString(), "Email 帳號    ");
  EXPECT_EQ(model->index(0, 1).data().toString().toStdString(), "to-G3@example.com");
  EXPECT_EQ(List()->currentIndex().row(), 0);
  EXPECT_GE(List()->columnWidth(0), 10);
  EXPECT_GE(List()->columnWidth(1), List()->header()->sectionSizeHint(1));
  // Nothing is written until something changes; a tick is then stored in the stored order.
  EXPECT_EQ(Names(Stored()), (std::vector<std::string>{"G1", "G2 (off)", "G3"}));
  ASSERT_TRUE(model->setData(model->index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(Names(Stored()), (std::vector<std::string>{"G1 (off)", "G2 (off)", "G3"}));
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"G3", "G2 (off)", "G1 (off)"}));
}

TEST_F(MainWindowTest, AddEditAndDeleteFollowTheNameRulesAndRecordTheCurrentServer) {
  Store({Group("Office2")});
  store.WriteText(keys::kSmtp, "new.example");
  Window();
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"a name that begins another is refused",
       [&] { typed = Typed("Off"), Window().AddGroup(); },
       {"Office2"}},
      {"letter case does not make it different",
       [&] { typed = Typed("office2"), Window().AddGroup(); },
       {"Office2"}},
      {"a longer name is stored last (shown at the top)",
       [&] { typed = Typed("Office22"), Window().AddGroup(); },
       {"Office2", "Office22"}},
      {"a cancelled editor adds nothing",
       [&] { typed.reset(), Window().AddGroup(); },
       {"Office2", "Office22"}},
      {"renaming the lower row to a prefix of the upper one is dropped",
       [&] { SelectRow(1), typed = Typed("Off"), Window().EditGroup(); },
       {"Office2", "Office22"}},
      {"renaming the upper one to itself goes through",
       [&] { SelectRow(0), typed = Typed("Office22", "body"), Window().EditGroup(); },
       {"Office2", "Office22"}},
      {"deleting the selected row", [&] { SelectRow(1), Window().DeleteGroup(); }, {"Office22"}},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(Names(Stored()), c.stored) << c.what;
    EXPECT_EQ(ShownNames(), std::vector<std::string>(c.stored.rbegin(), c.stored.rend())) << c.what;
  }
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].smtpServer, "new.example");
  EXPECT_EQ(Stored()[0].body, "body");
  EXPECT_EQ(editorCaptions,
            (std::vector<std::string>{"", "", "", "", kEditGroupCaption, kEditGroupCaption}));
  // An edit records the server set now, not the one the group was stored with.
  store.WriteText(keys::kSmtp, "newer.example");
  SelectRow(0);
  typed = Typed("Office22", "body");
  Window().EditGroup();
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].smtpServer, "newer.example");
}

TEST_F(MainWindowTest, ChangesMadeElsewhereAreShownAndNeverOverwritten) {
  Store({Group("A"), Group("B")});
  Window();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"B", "A"}));
  // tarvelle-cli adds a group while the window is open; the window then adds one of its own.
  Store({Group("A"), Group("B"), Group("C")});
  typed = Typed("D");
  Window().AddGroup();
  EXPECT_EQ(Names(Stored()), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"D", "C", "B", "A"}));
  // Another program removes "C" while the window would tick it: the removal stands.
  Store({Group("A"), Group("B"), Group("D")});
  Window().OnSettingsFileChanged();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"D", "B", "A"}));
  // A group edited here but deleted elsewhere meanwhile is added, not lost.
  SelectRow(0);
  typed = Typed("D2");
  Window().UserPrompts().runEditor = [&](MailGroupDialog& editor) {
    Store({Group("A"), Group("B")});
    editor.group.name = "D2";
    return true;
  };
  Window().EditGroup();
  EXPECT_EQ(Names(Stored()), (std::vector<std::string>{"A", "B", "D2"}));
}

TEST_F(MainWindowTest, WindowAndCliAddingAtTheSameTimeKeepEveryGroup) {
  Store({});
  Window();
  std::string adds;
  for (int i = 10; i < 30; ++i) {
    adds += std::string(TARVELLE_CLI_PATH) + " --config " + dir.File("Settings.reg").string() +
            " groups add c" + std::to_string(i) + " --sender s@x --to t@x 2>/dev/null; ";
  }
  pid_t cli = test::SpawnProcess({"sh", "-c", adds}, -1, -1);
  ASSERT_GT(cli, 0);
  for (int i = 10; i < 30; ++i) {
    typed = Typed("w" + std::to_string(i));
    Window().AddGroup();
  }
  int status = 0;
  ASSERT_EQ(::waitpid(cli, &status, 0), cli);
  Window().OnSettingsFileChanged();
  EXPECT_EQ(Stored().size(), 40u);
  EXPECT_EQ(List()->model()->rowCount(), 40);
}

TEST_F(MainWindowTest, LogPaneFollowsTheLogAndTheContextMenuCopiesSavesAndClears) {
  ActivityLog& log = Window().GetEngine().Log();
  for (int i = 0; i < 300; ++i)
    log.AddLogLine("line %d", i);
  ASSERT_EQ(Pane()->count(), 251);
  EXPECT_EQ(Pane()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(Pane()->item(0)->text().toStdString(), "[09:30:05] line 49");
  EXPECT_EQ(Pane()->currentRow(), 250);
  EXPECT_EQ(Pane()->currentItem()->text().toStdString(), "[09:30:05] line 299");

  std::unique_ptr<QMenu> menu(Window().MakeContextMenu());
  std::vector<std::pair<std::string, ContextCommand>> items;
  for (QAction* action : menu->actions())
    items.emplace_back(action->text().toStdString(), action->data().value<ContextCommand>());
  EXPECT_EQ(items, (std::vector<std::pair<std::string, ContextCommand>>{
                       {"複製", ContextCommand::CopyLog},
                       {"另存新檔...", ContextCommand::SaveLog},
                       {"", ContextCommand::None},
                       {"清除", ContextCommand::ClearLog},
                       {"", ContextCommand::None},
                       {"動態 DNS(D)...", ContextCommand::Ddns},
                       {"IP 位址紀錄(H)...", ContextCommand::History},
                       {"匯入 Windows 設定...", ContextCommand::ImportWindows},
                       {"同時監看 IPv6 位址", ContextCommand::WatchIpv6},
                       {"", ContextCommand::None},
                       {"關於(A)...", ContextCommand::About}}));

  log.Clear();
  log.AddLogLine("L1");
  log.AddLogLine("L2");
  Window().CopyLog();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "[09:30:05] L1\r\n[09:30:05] L2\r\n");

  test::WriteFile(dir.File("trace.txt"), "old contents that are longer");
  QString chosen = QString::fromStdString(dir.File("trace.txt").string());
  Window().UserPrompts().chooseLogFile = [&] { return chosen; };
  Window().SaveLog();
  EXPECT_EQ(test::ReadFile(dir.File("trace.txt")), "[09:30:05] L1\r\n[09:30:05] L2\r\n");
  EXPECT_TRUE(messages.empty());
  chosen = QString::fromStdString((dir.Path() / "missing" / "trace.txt").string());
  Window().SaveLog();
  EXPECT_EQ(messages, std::vector<std::string>{"Unable to open file!"});
  chosen.clear();  // cancelled
  Window().SaveLog();
  EXPECT_EQ(messages.size(), 1u);

  Window().ClearLog();
  EXPECT_EQ(Pane()->count(), 0);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(MainWindowTest, TheContextMenuOpensOverEveryPartOfTheWindow) {
  store.WriteInt(keys::kIpv6, 1);  // the IPv6 line too
  Window().show();
  for (QWidget* target : {static_cast<QWidget*>(List()->viewport()), Pane()->viewport(),
                          Window().Control(ids::kAdd), Window().Control(ids::kAddress),
                          Window().Control(ids::kAddress6), static_cast<QWidget*>(&Window())}) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &event);
    QMenu* menu = nullptr;
    for (QMenu* open : Window().findChildren<QMenu*>()) {
      if (open->isVisible())
        menu = open;
    }
    ASSERT_NE(menu, nullptr) << target->objectName().toStdString();
    EXPECT_EQ(menu->actions().first()->text().toStdString(), "複製");
    menu->close();
    QApplication::processEvents();
  }
}

TEST_F(MainWindowTest, EnterAndEscapeNeverCloseTheWindow) {
  QSignalSpy ended(&Window(), &MainWindow::Ended);
  Window().show();
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(List(), &press);
  }
  QApplication::processEvents();
  EXPECT_TRUE(Window().isVisible());
  EXPECT_EQ(ended.count(), 0);
}

TEST_F(MainWindowTest, CommandsAreGreyedDuringACheckAndAnEndWaitsForIt) {
  test::FindNoAddress(store);
  Store({Group("A")});
  QSignalSpy ended(&Window(), &MainWindow::Ended);
  Window().show();
  std::vector<bool> enabledDuring;
  Window().GetEngine().Cycle().SetBeforeCheck([&] {
    for (int id :
         {ids::kAdd, ids::kEdit, ids::kDelete, ids::kNotifyNow, ids::kSettings, ids::kHelp})
      enabledDuring.push_back(Window().Control(id)->isEnabled());
    List()->model()->setData(List()->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    Window().close();  // the close box in the middle of the check
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(ended.count(), 0);
  });
  Window().NotifyNow();
  EXPECT_EQ(enabledDuring, (std::vector<bool>{false, false, false, false, false, true}));
  EXPECT_TRUE(Window().Control(ids::kAdd)->isEnabled());
  EXPECT_TRUE(ended.wait(2000));
  EXPECT_EQ(Names(Stored()), std::vector<std::string>{"A (off)"});
}

TEST_F(MainWindowTest, EveryEndStoresTheGroupsOnce) {
  const std::vector<std::pair<const char*, std::function<void(MainWindow&)>>> ends = {
      {"close box", [](MainWindow& w) { w.close(); }},
      {"tray exit or signal", [](MainWindow& w) { w.RequestEnd(); }},
      {"automatic exit", [](MainWindow& w) { static_cast<CycleView&>(w).RequestClose(); }},
  };
  for (const auto& [what, end] : ends) {
    window.reset();
    Store({Group("A"), Group("B")});
    QSignalSpy ended(&Window(), &MainWindow::Ended);
    Window().show();
    end(Window());
    EXPECT_TRUE(ended.count() == 1 || ended.wait(2000)) << what;
    Window().RequestEnd();  // a second request changes nothing
    QApplication::processEvents();
    EXPECT_EQ(ended.count(), 1) << what;
    EXPECT_FALSE(Window().isVisible()) << what;
    // Stored as they were stored, though shown newest first.
    EXPECT_EQ(Names(Stored()), (std::vector<std::string>{"A", "B"})) << what;
  }
}

TEST_F(MainWindowTest, CountdownAndAddressFieldShowWhatTheCycleSays) {
  store.WriteText(keys::kCurrentAddress, "61.2.3.4");
  store.WriteInt(keys::kInterval, 5);
  EXPECT_EQ(Window().ControlAs<QLineEdit>(ids::kAddress)->text().toStdString(), "61.2.3.4");
  EXPECT_TRUE(Window().ControlAs<QLineEdit>(ids::kAddress)->isReadOnly());
  Window().Start();
  EXPECT_TRUE(Window().isVisible());
  Window().GetEngine().Cycle().Tick();
  EXPECT_EQ(Window().ControlAs<QLabel>(ids::kCountdown)->text().toStdString(),
            "距離下次更新還有 5 秒...");
  // Another program stores a new address: the field follows.
  store.WriteText(keys::kCurrentAddress, "61.2.3.5");
  Window().OnSettingsFileChanged();
  EXPECT_EQ(Window().ControlAs<QLineEdit>(ids::kAddress)->text().toStdString(), "61.2.3.5");
  // Stored by another program while a check runs, it is shown once the check has ended. The check
  // finds nothing, whatever addresses this machine has: a route trace of no hops.
  test::FindNoAddress(store);
  Window().GetEngine().Cycle().SetBeforeCheck([&] {
    store.WriteText(keys::kCurrentAddress, "61.2.3.6");
    Window().OnSettingsFileChanged();  // held back: the check reads the file itself
    Window().GetEngine().Settings().Load(store);
  });
  Window().NotifyNow();
  EXPECT_EQ(Window().ControlAs<QLineEdit>(ids::kAddress)->text().toStdString(), "61.2.3.6");
}

TEST_F(MainWindowTest, TheIpv6ItemStoresTheSwitchAndShowsWhatTheFileHolds) {
  store.WriteText(keys::kCurrentAddress6, "2001:db8:1::5");
  Window().show();
  QAction* item = MenuItem(ContextCommand::WatchIpv6);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isCheckable());
  EXPECT_TRUE(item->isEnabled());
  EXPECT_FALSE(item->isChecked());
  item->trigger();  // a click: checked, then the command
  CloseMenus();
  EXPECT_EQ(store.ReadInt(keys::kIpv6), 1);
  EXPECT_EQ(Window().GetEngine().Settings().ipv6, 1);  // the next check watches it
  EXPECT_TRUE(Address6()->isVisible());
  EXPECT_EQ(Address6()->text().toStdString(), "2001:db8:1::5");

  item = MenuItem(ContextCommand::WatchIpv6);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isChecked());
  item->trigger();
  CloseMenus();
  EXPECT_EQ(store.ReadInt(keys::kIpv6), 0);
  EXPECT_EQ(Window().GetEngine().Settings().ipv6, 0);
  EXPECT_FALSE(Address6()->isVisible());

  // tarvelle-cli config IPv6 1 while the window is open: the item and the line follow.
  store.WriteInt(keys::kIpv6, 1);
  Window().OnSettingsFileChanged();
  item = MenuItem(ContextCommand::WatchIpv6);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isChecked());
  CloseMenus();
  EXPECT_TRUE(Address6()->isVisible());

  // A settings file that cannot be written: the window says so.
  test::WriteFile(dir.File("Settings.reg"), "not settings\n");
  Window().WatchIpv6(false);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "無法儲存設定：not a Tarvelle settings file");
}

TEST_F(MainWindowTest, TheIpv6ItemIsGreyedDuringACheck) {
  test::FindNoAddress(store);
  std::optional<bool> enabledDuring;
  Window().GetEngine().Cycle().SetBeforeCheck([&] {
    std::unique_ptr<QMenu> menu(Window().MakeContextMenu());
    for (QAction* action : menu->actions()) {
      if (action->data().value<ContextCommand>() == ContextCommand::WatchIpv6)
        enabledDuring = action->isEnabled();
    }
    Window().WatchIpv6(true);  // refused: the check reads the settings it started with
  });
  Window().NotifyNow();
  EXPECT_EQ(enabledDuring, std::optional<bool>(false));
  EXPECT_EQ(store.ReadInt(keys::kIpv6), 0);
}

TEST_F(MainWindowTest, TheIpv6AddressShowsOnlyWhileItIsWatched) {
  store.WriteText(keys::kCurrentAddress, "61.2.3.4");
  store.WriteText(keys::kCurrentAddress6, "2001:db8:4006:812:1a2b:3c4d:5e6f:7a8b");
  for (int watch : {0, 1}) {
    SCOPED_TRACE(watch);
    window.reset();
    store.WriteInt(keys::kIpv6, watch);
    SystemTray tray;
    ASSERT_TRUE(tray.AddToTray(QString::fromUtf8(kTrayTip), AppIcon(kIconProgram)));
    Window().SetTray(&tray);
    Window().show();
    QApplication::processEvents();
    QWidget* field = Window().Control(ids::kAddress);
    QLabel* caption = Window().ControlAs<QLabel>(ids::kAddress6Caption);
    ASSERT_NE(Address6(), nullptr);
    ASSERT_NE(caption, nullptr);
    if (watch == 0) {
      // Exactly the window without the line: nothing extra shows, the log pane keeps its rows.
      EXPECT_FALSE(Address6()->isVisible());
      EXPECT_FALSE(caption->isVisible());
      EXPECT_EQ(Pane()->geometry(), TemplateRect(ids::kLogPane));
      EXPECT_EQ(tray.Icon()->toolTip().toStdString(), kTrayTip);
      static_cast<CycleView&>(Window()).ShowCurrentAddress6("2001:db8::9");
      EXPECT_FALSE(Address6()->isVisible());
      EXPECT_EQ(tray.Icon()->toolTip().toStdString(), kTrayTip);
      Window().SetTray(nullptr);
      continue;
    }
    // At start, from "CurrentAddress6": a read-only line between the log pane and the address.
    EXPECT_TRUE(Address6()->isVisible());
    EXPECT_TRUE(Address6()->isReadOnly());
    EXPECT_EQ(Address6()->text().toStdString(), "2001:db8:4006:812:1a2b:3c4d:5e6f:7a8b");
    EXPECT_EQ(caption->text().toStdString(), "目前的 IPv6 位址：");
    EXPECT_GE(Address6()->width(), Address6()->fontMetrics().horizontalAdvance(Address6()->text()));
    auto placedBetween = [&] {
      EXPECT_LT(Pane()->geometry().bottom(), Address6()->geometry().top());
      EXPECT_LT(Address6()->geometry().bottom(), field->geometry().top());
      EXPECT_EQ(Address6()->geometry().left(), field->geometry().left());
      EXPECT_EQ(caption->geometry().center().y(), Address6()->geometry().center().y());
      EXPECT_LE(caption->geometry().right(), Address6()->geometry().left());
      // The gap the template leaves between the pane and the address line.
      EXPECT_EQ(Address6()->geometry().top() - Pane()->geometry().bottom(),
                TemplateRect(ids::kAddress).top() - TemplateRect(ids::kLogPane).bottom());
    };
    placedBetween();
    EXPECT_EQ(Pane()->geometry().top(), TemplateRect(ids::kLogPane).top());
    // Resized, the line goes with the address line and the pane still leaves it room.
    Window().resize(Window().size() + QSize(120, 90));
    QApplication::processEvents();
    placedBetween();
    EXPECT_EQ(tray.Icon()->toolTip().toStdString(),
              "Tarvelle\nIPv4：61.2.3.4\nIPv6：2001:db8:4006:812:1a2b:3c4d:5e6f:7a8b\n"
              "雙擊滑鼠左鍵開啟視窗");
    // The cycle stores new addresses.
    static_cast<CycleView&>(Window()).ShowCurrentAddress6("2001:db8::9");
    EXPECT_EQ(Address6()->text().toStdString(), "2001:db8::9");
    static_cast<CycleView&>(Window()).ShowCurrentAddress("61.2.3.5");
    EXPECT_EQ(tray.Icon()->toolTip().toStdString(),
              "Tarvelle\nIPv4：61.2.3.5\nIPv6：2001:db8::9\n雙擊滑鼠左鍵開啟視窗");
    // Turned off, the window and the tip are as without it, at the size it has now.
    QRect paneWith = Pane()->geometry();
    Window().WatchIpv6(false);
    EXPECT_FALSE(Address6()->isVisible());
    EXPECT_EQ(Pane()->geometry().bottom() - paneWith.bottom(),
              field->geometry().top() - Address6()->geometry().top());
    EXPECT_EQ(tray.Icon()->toolTip().toStdString(), kTrayTip);
    Window().SetTray(nullptr);
  }
}

TEST_F(MainWindowTest, TheDdnsItemOpensTheTargetsButNotDuringACheck) {
  test::FindNoAddress(store);
  int opened = 0;
  Window().UserPrompts().editDdns = [&] { ++opened; };
  Window().show();
  QAction* item = MenuItem(ContextCommand::Ddns);
  ASSERT_NE(item, nullptr);
  item->trigger();
  CloseMenus();
  EXPECT_EQ(opened, 1);
  Window().GetEngine().Cycle().SetBeforeCheck([&] { Window().EditDdnsTargets(); });
  Window().NotifyNow();
  EXPECT_EQ(opened, 1);
}

TEST_F(MainWindowTest, TheHistoryItemShowsTheHistoryButNotDuringACheck) {
  test::FindNoAddress(store);
  int opened = 0;
  Window().UserPrompts().showHistory = [&] { ++opened; };
  Window().show();
  QAction* item = MenuItem(ContextCommand::History);
  ASSERT_NE(item, nullptr);
  item->trigger();
  CloseMenus();
  EXPECT_EQ(opened, 1);
  Window().GetEngine().Cycle().SetBeforeCheck([&] { Window().ShowHistory(); });
  Window().NotifyNow();
  EXPECT_EQ(opened, 1);
}

// A registry export as the Windows program's registry editor writes it (REGEDIT4, CP950): two
// groups with Chinese names, two settings and a value this program does not know.
std::string WindowsExport() {
  std::vector<MailGroup> groups = {Group("辦公室", "127.0.0.1"), Group("家裡", "127.0.0.1", false)};
  auto cp950 = [](const std::string& utf8) {
    iconv_t cd = ::iconv_open("CP950", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    char* at = out.data();
    ::iconv(cd, &in, &inLeft, &at, &outLeft);
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
  };
  for (MailGroup& g : groups) {
    g.name = cp950(g.name);
    g.recipients = cp950(g.recipients);
  }
  std::string hex;
  for (std::uint8_t byte : WriteStoredGroups(groups)) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%s%02x", hex.empty() ? "" : ",", byte);
    hex += pair;
  }
  return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\r\n"
         "\"Interval\"=dword:0000003c\r\n\"SMTP\"=\"smtp.example.net\"\r\n"
         "\"Skin\"=\"blue\"\r\n\"Version\"=dword:00000001\r\n\"Email\"=hex:" +
         hex + "\r\n\r\n";
}

TEST_F(MainWindowTest, TheImportItemNamesWhatItReplacesAndTheWindowShowsWhatItStored) {
  // The check at the end finds nothing, whatever addresses this machine has: a route trace of no
  // hops.
  test::FindNoAddress(store);
  Store({Group("舊的")});
  store.WriteInt(keys::kInterval, 300);
  test::WriteFile(dir.File("windows.reg"), WindowsExport());
  test::WriteFile(dir.File("damaged.reg"),
                  "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\"
                  "Vellumcraft\\Tarvelle\\Settings]\r\n\"Interval\"=dword:zz\r\n");
  QString chosen;
  std::vector<std::string> questions;
  bool answer = true;
  Window().UserPrompts().chooseImportFile = [&] { return chosen; };
  Window().UserPrompts().confirm = [&](const QString& text) {
    questions.push_back(text.toStdString());
    return answer;
  };
  Window().show();
  auto import = [&](const std::string& file) {
    chosen = QString::fromStdString(dir.File(file).string());
    QAction* item = MenuItem(ContextCommand::ImportWindows);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "匯入 Windows 設定...");
    item->trigger();
    CloseMenus();
  };

  // A damaged file: the message the command line gives, no question, nothing changed.
  const std::string before = test::ReadFile(store.Path());
  import("damaged.reg");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(dir.File("damaged.reg").string() + ": ", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("; nothing was changed"), std::string::npos) << messages[0];
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(test::ReadFile(store.Path()), before);
  EXPECT_EQ(ShownNames(), std::vector<std::string>{"舊的"});

  // Declined: the question names the settings, the groups and what is left out; nothing changes.
  answer = false;
  import("windows.reg");
  ASSERT_EQ(questions.size(), 1u);
  for (const char* part : {"Interval、SMTP", "將以檔案中的 2 個郵件群組取代目前的 1 個郵件群組",
                           "不會匯入：Skin: not a setting Tarvelle knows", "另存一份"})
    EXPECT_NE(questions[0].find(part), std::string::npos) << part << " in " << questions[0];
  EXPECT_EQ(test::ReadFile(store.Path()), before);

  // A settings file that cannot be changed: why, and nothing changed.
  answer = true;
  std::filesystem::remove(dir.File("Settings.reg.lock"));
  std::filesystem::create_directory(dir.File("Settings.reg.lock"));
  import("windows.reg");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "cannot write " + store.Path().string() + ": Is a directory");
  EXPECT_EQ(test::ReadFile(store.Path()), before);
  std::filesystem::remove(dir.File("Settings.reg.lock"));

  // Confirmed: stored (the former file kept beside it), and the window shows it at once.
  import("windows.reg");
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"家裡 (off)", "辦公室"}));
  EXPECT_EQ(Window().GetEngine().Settings().interval, 60);
  EXPECT_EQ(Window().GetEngine().Settings().smtp, "smtp.example.net");
  EXPECT_EQ(store.ReadText("Skin", "none"), "none");
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    copies += entry.path().filename().string().starts_with("Settings.reg.before-import-") ? 1 : 0;
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(messages.size(), 2u);

  // Not during a check: the item is greyed and the command does nothing.
  std::optional<bool> enabledDuring;
  int asked = 0;
  Window().UserPrompts().chooseImportFile = [&] { return ++asked, chosen; };
  Window().GetEngine().Cycle().SetBeforeCheck([&] {
    std::unique_ptr<QMenu> menu(Window().MakeContextMenu());
    for (QAction* action : menu->actions()) {
      if (action->data().value<ContextCommand>() == ContextCommand::ImportWindows)
        enabledDuring = action->isEnabled();
    }
    Window().ImportWindowsSettings();
  });
  Window().NotifyNow();
  EXPECT_EQ(enabledDuring, std::optional<bool>(false));
  EXPECT_EQ(asked, 0);
}

TEST_F(MainWindowTest, ANewGroupsBodyNamesTheIpv6AddressWhileItIsWatched) {
  for (int watch : {0, 1}) {
    store.WriteInt(keys::kIpv6, watch);
    std::string body, shown;
    Window().UserPrompts().runEditor = [&](MailGroupDialog& editor) {
      body = editor.group.body;
      editor.ShowValues();
      shown = editor.ControlAs<QPlainTextEdit>(mail_group_dialog_ids::kBody)
                  ->toPlainText()
                  .toStdString();
      return false;
    };
    Window().AddGroup();
    if (watch == 0) {
      EXPECT_EQ(body, kNewGroupBody);
    } else {
      EXPECT_EQ(body, NewGroupBody(true));
      EXPECT_NE(body.find("<!--IP--!>\r\n 目前的IPv6為<!--IP6--!>\r\n"), std::string::npos);
      EXPECT_NE(shown.find("\n 目前的IPv6為<!--IP6--!>\n"), std::string::npos) << shown;
    }
  }
}

TEST_F(MainWindowTest, AnIntervalSetElsewhereStartsTheCountdown) {
  store.WriteInt(keys::kInterval, 0);
  Window().Start();
  EXPECT_FALSE(Window().GetEngine().Cycle().CountdownRunning());
  store.WriteInt(keys::kInterval, 30);  // tarvelle-cli config Interval 30
  Window().OnSettingsFileChanged();
  EXPECT_TRUE(Window().GetEngine().Cycle().CountdownRunning());
  EXPECT_EQ(Window().GetEngine().Cycle().Countdown(), 30);
}

TEST_F(MainWindowTest, StartInTrayWithoutATrayWaitsMinimisedAndCounting) {
  store.WriteInt(keys::kStartInTray, 1);
  Window().Start();  // the offscreen platform has no tray
  EXPECT_TRUE(Window().isMinimized());
  EXPECT_TRUE(Window().GetEngine().Cycle().CountdownRunning());
}

}  // namespace
}  // namespace tarvelle
