#pragma once
// MainWindow: the main window (template 102). It binds the program's models to its controls (the
// group list to GroupListSource, the log pane to the activity log, the address field and the
// countdown label to the cycle) and turns the user's commands into calls on them. It owns the
// Engine for its whole life.
//
// Enter and Esc never close it. Minimising hides it when a tray is there to bring it back. The
// close box, the tray's "結束", AutoExit and the end of the session all end it through
// RequestEnd(): the groups are stored with their check boxes, then Ended() is emitted. No command
// that changes the groups or opens a dialog runs inside a check: those buttons are greyed while one
// runs, and an end requested during a check hides the window at once and ends the program when the
// check is over.
//
// The settings button runs EditSettings(): the countdown stops while the dialog is open, the
// dialog's values replace the settings only on OK, and the window does not reload them from the
// file meanwhile.
//
// A right click anywhere in the window opens its context menu: copy, save and clear the log, the
// dynamic-DNS targets, the address history, the import of the Windows program's settings, the IPv6
// switch and the about box.
//
// While "Notifications" is not 0, a changed address (IPv6 too while it is watched), a dynamic-DNS
// target that stopped and a refused login (each once, 3-engine/TroubleNotices.h) are also shown as
// a desktop notification (4-ui/DesktopNotifier.h).
//
// While "IPv6" is not 0 (the context menu's "同時監看 IPv6 位址" sets it) the IPv6 address stands
// on a read-only line above the address field, the log pane giving up that row, and the tray's tip
// names both addresses; with "IPv6" 0 the window and the tip are as they always were.
#include <QLineEdit>
#include <QListWidget>
#include <QTreeView>
#include <functional>
#include <memory>

#include "2-notify/GroupListSource.h"
#include "3-engine/Engine.h"
#include "4-ui/DesktopNotifier.h"
#include "4-ui/SizingDialog.h"
#include "4-ui/ids/MainWindowIds.h"
#include "4-ui/windows/MainLayoutMap.h"

namespace tarvelle {

class MailGroupDialog;
class SettingsDialog;
class SystemTray;
class GroupListModel;
class LogPane;

// The context menu's commands, as each item carries them.
enum class ContextCommand {
  None,
  CopyLog,
  SaveLog,
  ClearLog,
  Ddns,
  History,
  ImportWindows,
  WatchIpv6,
  About
};

class MainWindow final : public SizingDialog, public CycleView {
  Q_OBJECT
 public:
  // The ways the window asks the user something; tests answer them without a real dialog.
  struct Prompts {
    std::function<bool(MailGroupDialog&)> runEditor;  // true on OK
    std::function<QString()> chooseLogFile;           // empty when cancelled
    std::function<void(const QString&)> showMessage;  // "Tarvelle" message box
    std::function<void()> openHelp;
    std::function<void()> showAbout;
    std::function<void()> editDdns;                    // the dynamic-DNS targets
    std::function<void()> showHistory;                 // the address history
    std::function<bool(SettingsDialog&)> runSettings;  // true on OK
    std::function<QString()> chooseImportFile;         // a registry export; empty when cancelled
    std::function<bool(const QString&)> confirm;       // a yes/no question; true on yes
  };

  // `version` is the "Version" read at program start: the layout of the stored groups.
  MainWindow(SettingsStore& store, EventPump& pump, const Clock& clock, std::int32_t version,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  const LayoutRow* LayoutMap() const override { return kMainLayoutMap; }

  // Shows the window (or keeps it in the tray with "StartInTray") and starts the countdown.
  void Start();
  // Hiding on minimise needs a tray to come back from; the window keeps the tray's tip.
  void SetTray(SystemTray* tray);

  Prompts& UserPrompts() { return prompts_; }
  Engine& GetEngine() { return *engine_; }
  GroupListSource& Groups() { return groups_; }
  DesktopNotifier& Notifier() { return notifier_; }

  // The user's commands.
  void AddGroup();
  void EditGroup();
  void DeleteGroup();
  void NotifyNow();
  // Stops the countdown and runs the settings dialog preloaded from the settings. On OK: the
  // values are taken, the autostart entry follows a changed start-up flag, the countdown starts
  // again from the full interval and the dialog's values are written. On Cancel nothing is
  // written and the countdown goes on from where it stood. Not during a check.
  void EditSettings();
  void ShowHelp();
  void CopyLog();
  void SaveLog();
  void ClearLog();
  void ShowAbout();
  void EditDdnsTargets();
  // Shows the address history. Not during a check.
  void ShowHistory();
  // Stores "IPv6" (1 when `watch`) and shows what the file then holds. Not during a check.
  void WatchIpv6(bool watch);
  // Asks for a registry export of the Windows program's key, names what it would replace and, once
  // confirmed, stores it as tarvelle-cli import does (2-notify/RegistryImport.h); the settings and
  // the groups are then read again as after any change of the file. A file that is refused, or a
  // write that fails, is told in a message and changes nothing. Not during a check.
  void ImportWindowsSettings();

  // Ends the window as the close box does; safe to call more than once.
  void RequestEnd();
  bool EndRequested() const { return endRequested_; }
  // Stores the groups with their check boxes (session end, quit).
  void StoreGroups();
  // The stored groups may have changed under the window (the settings file changed).
  void OnSettingsFileChanged();

  // The context menu as it would open now, for a test to look at; the caller owns it.
  QMenu* MakeContextMenu();

 signals:
  void Ended();

 protected:
  void accept() override {}
  void reject() override {}
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void AfterArrange() override;

 private:
  // CycleView
  void SetCountdownLabel(const std::string& text) override;
  void ShowCurrentAddress(const std::string& address) override;
  void ShowCurrentAddress6(const std::string& address6) override;
  void OnAddressChanged(const std::string& before, const std::string& now) override;
  void OnAddress6Changed(const std::string& before, const std::string& now) override;
  void OnTrouble(const std::string& text) override;
  void RequestClose() override;
  void OnCheckStarted() override;
  void OnCheckEnded() override;

  void BindControls();
  // The buttons of the commands that never run inside a check.
  void EnableGuardedButtons(bool enabled);
  void FitColumns();
  void ShowSelection();
  std::optional<std::size_t> SelectedRow() const;
  void Finish();
  std::string CurrentSmtp();
  void RunContextCommand(ContextCommand command, bool checked);
  void ReloadSettings();
  // A "Tarvelle" message with the reason when a change of the settings file failed.
  void SayIfNotStored(const SettingsWriteResult& written);
  void MakeAddress6Line(QWidget& addressField);
  // The IPv6 line and the tray's tip as "IPv6" and the addresses now say.
  void ShowAddresses();
  // Both addresses as the settings copy holds them.
  void ShowStoredAddresses();
  // A desktop notification, while "Notifications" is not 0.
  void Notify(const QString& body);

  SettingsStore& store_;
  GroupListSource groups_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<GroupListModel> model_;
  std::unique_ptr<LogPane> logPane_;
  QTreeView* list_ = nullptr;
  QListWidget* pane_ = nullptr;
  SystemTray* tray_ = nullptr;
  QWidget* address6Label_ = nullptr;
  QLineEdit* address6Field_ = nullptr;
  bool address6Shown_ = false;
  std::string address_;
  std::string address6_;
  Prompts prompts_;
  DesktopNotifier notifier_;
  SettingsDialog* settingsDialog_ = nullptr;  // while the settings dialog is open
  bool settingsChangedMeanwhile_ = false;
  bool endRequested_ = false;
  bool ended_ = false;
};

}  // namespace tarvelle
