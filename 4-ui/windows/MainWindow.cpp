#include "4-ui/windows/MainWindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include "1-core/AsciiText.h"
#include "1-core/SettingsKeys.h"
#include "2-notify/OnlinePublisher.h"
#include "2-notify/RegistryImport.h"
#include "4-ui/AppPictures.h"
#include "4-ui/HelpAndAbout.h"
#include "4-ui/LinkLabel.h"
#include "4-ui/StartupShortcut.h"
#include "4-ui/SystemTray.h"
#include "4-ui/windows/DdnsDialog.h"
#include "4-ui/windows/GroupListModel.h"
#include "4-ui/windows/HistoryDialog.h"
#include "4-ui/windows/LogPane.h"
#include "4-ui/windows/MailGroupDialog.h"
#include "4-ui/windows/SettingsDialog.h"

namespace tarvelle {
namespace {

namespace ids = main_window_ids;

// The commands that change the groups or open a dialog: never inside a check.
constexpr int kCheckGuardedButtons[] = {ids::kAdd, ids::kEdit, ids::kDelete, ids::kNotifyNow,
                                        ids::kSettings};
constexpr int kMinimumColumnWidth = 10;
constexpr char kLogFileTitle[] = "Select Output File";
constexpr char kLogFileName[] = "trace.txt";
constexpr char kCannotOpenLogFile[] = "Unable to open file!";
constexpr char kWatchIpv6Item[] = "同時監看 IPv6 位址";
constexpr char kCannotStoreSetting[] = "無法儲存設定：";
constexpr char kAddress6Caption[] = "目前的 IPv6 位址：";
constexpr char kImportTitle[] = "匯入 Windows 設定";
constexpr char kNoAddressYet[] = "無";
// The IPv6 line, in dialog units: one address row (the address field's top and the log pane's foot
// rise by as much) and wide enough for the longest written address, 39 characters.
constexpr int kAddress6RowRise = 16;
constexpr int kAddress6FieldWidth = 178;

// The list's background picture, drawn under the rows at 50 % of the free width and 45 % of the
// free height; rows keep no background of their own, so it shows through.
class ListBackgroundPainter final : public QObject {
 public:
  explicit ListBackgroundPainter(QWidget* viewport)
      : QObject(viewport), viewport_(viewport), picture_(ListBackground()) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == viewport_ && event->type() == QEvent::Paint && !picture_.isNull()) {
      QPainter painter(viewport_);
      int x = (viewport_->width() - picture_.width()) * 50 / 100;
      int y = (viewport_->height() - picture_.height()) * 45 / 100;
      painter.drawPixmap(x, y, picture_);
    }
    return false;
  }

 private:
  QWidget* viewport_;
  QPixmap picture_;
};

// The confirmation of an import: what it replaces, what it leaves out, and the copy kept.
QString ImportQuestion(const QString& path, const RegistryImport& imported, std::size_t groupsNow) {
  QStringList settings;
  bool groups = false;
  for (const auto& [name, value] : imported.values.values) {
    if (EqualsIgnoreCase(name, keys::kEmail))
      groups = true;
    else if (!EqualsIgnoreCase(name, keys::kVersion))
      settings << QString::fromStdString(name);
  }
  QString text = QStringLiteral("要匯入 %1 嗎？\n\n").arg(path);
  if (!settings.isEmpty())
    text += QStringLiteral("將取代這些設定：%1\n").arg(settings.join(QStringLiteral("、")));
  if (groups) {
    text += QStringLiteral("將以檔案中的 %1 個郵件群組取代目前的 %2 個郵件群組\n")
                .arg(imported.groups)
                .arg(groupsNow);
  }
  if (settings.isEmpty() && !groups)
    text += QStringLiteral("檔案中沒有可匯入的設定\n");
  if (!imported.leftOut.empty()) {
    QStringList leftOut;
    for (const std::string& line : imported.leftOut)
      leftOut << QString::fromStdString(ListedVisible(line));
    text += QStringLiteral("不會匯入：%1\n").arg(leftOut.join(QStringLiteral("、")));
  }
  return text + QStringLiteral("\n目前的設定檔會先另存一份。");
}

GroupFields FieldsOf(const MailGroupDialog& editor) {
  const MailGroup& group = editor.group;
  return GroupFields{group.name, group.body, group.sender, group.subject, group.recipients};
}

}  // namespace

MainWindow::MainWindow(SettingsStore& store, EventPump& pump, const Clock& clock,
                       std::int32_t version, QWidget* parent)
    : SizingDialog(ids::kTemplate, parent), store_(store), groups_(store) {
  engine_ = std::make_unique<Engine>(store_, pump, clock, *this, groups_);

  prompts_.runEditor = [](MailGroupDialog& editor) { return editor.exec() == QDialog::Accepted; };
  prompts_.chooseLogFile = [this] {
    QFileDialog dialog(this, QString::fromUtf8(kLogFileTitle));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(
        {QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*.*)")});
    dialog.selectFile(QString::fromUtf8(kLogFileName));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  prompts_.showMessage = [this](const QString& text) { ShowMessageBox(this, text); };
  prompts_.openHelp = [] { OpenHelp(); };
  prompts_.showAbout = [this] { ShowAboutBox(this); };
  prompts_.editDdns = [this] {
    DdnsDialog targets(store_, this);
    targets.exec();
  };
  prompts_.showHistory = [this] {
    HistoryDialog history(store_, this);
    history.exec();
  };
  prompts_.runSettings = [](SettingsDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  prompts_.chooseImportFile = [this] {
    QFileDialog dialog(this, QString::fromUtf8(kImportTitle));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("Registry Files (*.reg)"), QStringLiteral("All Files (*)")});
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  prompts_.confirm = [this](const QString& text) {
    return QMessageBox::question(this, QString::fromUtf8(kImportTitle), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };

  BindControls();
  InitLayout(true, true, kDialogClipChildren | kDialogThickFrame);
  ShowAddresses();
  setWindowIcon(AppIcon(kIconProgram));
  groups_.Load(version);
}

MainWindow::~MainWindow() {
  engine_->Cycle().StopCountdown();
  logPane_.reset();
  groups_.SetRowsChanged({});
}

void MainWindow::BindControls() {
  // One context menu for the whole window: the controls pass the request on to it.
  setContextMenuPolicy(Qt::DefaultContextMenu);
  for (QWidget* child : findChildren<QWidget*>())
    child->setContextMenuPolicy(Qt::NoContextMenu);

  list_ = ControlAs<QTreeView>(ids::kGroupList);
  if (list_ != nullptr) {
    model_ = std::make_unique<GroupListModel>(groups_);
    list_->setModel(model_.get());
    list_->header()->setSectionsMovable(false);
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->header()->setStretchLastSection(false);
    list_->viewport()->installEventFilter(new ListBackgroundPainter(list_->viewport()));
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
              groups_.Select(current.isValid() ? std::optional<std::size_t>(current.row())
                                               : std::nullopt);
            });
    connect(list_, &QTreeView::doubleClicked, this, [this] { EditGroup(); });
    groups_.SetRowsChanged([this] {
      model_->Reset();
      ShowSelection();
      FitColumns();
    });
  }
  pane_ = ControlAs<QListWidget>(ids::kLogPane);
  if (pane_ != nullptr)
    logPane_ = std::make_unique<LogPane>(engine_->Log(), *pane_);

  const std::pair<int, void (MainWindow::*)()> buttons[] = {
      {ids::kAdd, &MainWindow::AddGroup},          {ids::kEdit, &MainWindow::EditGroup},
      {ids::kDelete, &MainWindow::DeleteGroup},    {ids::kNotifyNow, &MainWindow::NotifyNow},
      {ids::kSettings, &MainWindow::EditSettings}, {ids::kHelp, &MainWindow::ShowHelp}};
  for (const auto& [id, handler] : buttons) {
    if (auto* button = ControlAs<QPushButton>(id)) {
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this, handler);
    }
  }
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &MainWindow::ShowHelp);

  if (auto* link = ControlAs<LinkLabel>(ids::kLink)) {
    QString site =
        QString::fromUtf8(kPublishingService.data(), static_cast<int>(kPublishingService.size()));
    link->SetTarget(site + QStringLiteral("/"));
  }
  address_ = engine_->Settings().currentAddress;
  address6_ = engine_->Settings().currentAddress6;
  if (auto* address = ControlAs<QLineEdit>(ids::kAddress)) {
    address->setText(QString::fromStdString(address_));
    MakeAddress6Line(*address);
  }
}

void MainWindow::MakeAddress6Line(QWidget& addressField) {
  auto* label = new QLabel(QString::fromUtf8(kAddress6Caption), this);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  address6Label_ = label;
  address6Field_ = new QLineEdit(this);
  address6Field_->setReadOnly(true);
  address6Field_->setFocusPolicy(Qt::StrongFocus);
  QWidget::setTabOrder(&addressField, address6Field_);
  for (auto [widget, id] : {std::pair<QWidget*, int>{address6Label_, ids::kAddress6Caption},
                            {address6Field_, ids::kAddress6}}) {
    SetControlId(*widget, id);
    widget->setObjectName(QStringLiteral("control%1").arg(id));
    widget->setContextMenuPolicy(Qt::NoContextMenu);
    widget->hide();
  }
}

void MainWindow::ShowAddresses() {
  const bool watch = engine_->Settings().ipv6 != 0;
  if (address6Field_ != nullptr) {
    address6Field_->setText(QString::fromStdString(address6_));
    address6Field_->setCursorPosition(0);
    if (watch != address6Shown_) {
      address6Shown_ = watch;
      address6Label_->setVisible(watch);
      address6Field_->setVisible(watch);
      Rearrange();
    }
  }
  if (tray_ != nullptr)
    tray_->SetTip(TrayTip(address_, address6_, watch));
}

void MainWindow::AfterArrange() {
  QWidget* field = Control(ids::kAddress);
  QWidget* label = Control(ids::kAddressCaption);
  if (!address6Shown_ || field == nullptr || label == nullptr)
    return;
  // One row above the address line, taken from the foot of the log pane; the line moves with the
  // address line as the window is resized.
  const int rise = Units().Y(kAddress6RowRise);
  QRect at = field->geometry();
  address6Field_->setGeometry(at.left(), at.top() - rise, Units().X(kAddress6FieldWidth),
                              at.height());
  QRect caption = label->geometry();
  address6Label_->setGeometry(caption.left(), caption.top() - rise, at.left() - caption.left(),
                              caption.height());
  if (pane_ != nullptr)
    pane_->setGeometry(pane_->geometry().adjusted(0, 0, 0, -rise));
}

void MainWindow::SetTray(SystemTray* tray) {
  tray_ = tray;
  ShowAddresses();
}

void MainWindow::FitColumns() {
  if (list_ == nullptr)
    return;
  // The wider of content and heading (what resizing to contents takes), never under 10 pixels.
  for (int column = 0; column < 2; ++column) {
    list_->resizeColumnToContents(column);
    if (list_->columnWidth(column) < kMinimumColumnWidth)
      list_->setColumnWidth(column, kMinimumColumnWidth);
  }
}

void MainWindow::ShowSelection() {
  if (list_ == nullptr)
    return;
  std::optional<std::size_t> row = SelectedRow();
  if (!row) {
    list_->selectionModel()->clearSelection();
    return;
  }
  QModelIndex index = model_->index(static_cast<int>(*row), 0);
  list_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list_->scrollTo(index);
}

std::optional<std::size_t> MainWindow::SelectedRow() const {
  std::optional<std::size_t> row = groups_.List().Selection();
  if (row && *row < groups_.List().Rows().size())
    return row;
  return std::nullopt;
}

void MainWindow::Start() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  engine_->Cycle().StartCountdown();
  if (engine_->Settings().startInTray == 0) {
    show();
    return;
  }
  // Only the tray icon shows; without a tray the window waits minimised instead, so it can be
  // found again.
  if (tray_ == nullptr || !tray_->TrayAvailable())
    showMinimized();
}

std::string MainWindow::CurrentSmtp() {
  return store_.ReadText(keys::kSmtp);
}

void MainWindow::AddGroup() {
  if (engine_->Cycle().CheckRunning())
    return;
  // A new group's body names the IPv6 address too while it is watched; "IPv6" as stored now.
  MailGroupDialog editor(this, store_.ReadInt(keys::kIpv6) != 0);
  if (!prompts_.runEditor(editor))
    return;
  groups_.Add(FieldsOf(editor), CurrentSmtp());
}

void MainWindow::EditGroup() {
  std::optional<std::size_t> row = SelectedRow();
  if (!row || engine_->Cycle().CheckRunning())
    return;
  const MailGroup before = groups_.List().Rows()[*row].record;
  MailGroupDialog editor(this);
  editor.title = kEditGroupCaption;
  editor.group = before;
  if (!prompts_.runEditor(editor))
    return;
  groups_.Edit(before, FieldsOf(editor), CurrentSmtp());
}

void MainWindow::DeleteGroup() {
  std::optional<std::size_t> row = SelectedRow();
  if (!row || engine_->Cycle().CheckRunning())
    return;
  groups_.Delete(groups_.List().Rows()[*row].record);
}

void MainWindow::NotifyNow() {
  engine_->Cycle().CheckAndNotify(true);
}

void MainWindow::EditSettings() {
  MonitoringCycle& cycle = engine_->Cycle();
  if (cycle.CheckRunning() || settingsDialog_ != nullptr || ended_)
    return;
  cycle.StopCountdown();
  ReloadSettings();
  AppSettings& settings = engine_->Settings();
  SettingsDialog dialog(this);
  dialog.settings = settings;
  settingsDialog_ = &dialog;
  settingsChangedMeanwhile_ = false;
  const bool confirmed = prompts_.runSettings(dialog);
  settingsDialog_ = nullptr;
  if (ended_)
    return;  // the program ended under the dialog: nothing is taken
  if (confirmed) {
    const std::int32_t launchedBefore = settings.launchOnStartup;
    settings.CopyFrom(dialog.settings, SettingsDialog::Keys());
    if (settings.launchOnStartup != launchedBefore) {
      if (settings.launchOnStartup != 0)
        CreateStartupShortcut(OwnProgramPath(), kStartupName, kStartupSubFolder);
      else
        DeleteStartupShortcut(kStartupName, kStartupSubFolder);
    }
    SayIfNotStored(settings.Save(store_, SettingsDialog::Keys()));
    cycle.StartCountdown();  // a full interval from now; stopped for 0
  } else {
    cycle.ResumeCountdown();
  }
  if (settingsChangedMeanwhile_)
    OnSettingsFileChanged();
}

void MainWindow::ShowHelp() {
  prompts_.openHelp();
}

void MainWindow::CopyLog() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(engine_->Log().Text()));
}

void MainWindow::SaveLog() {
  if (engine_->Cycle().CheckRunning())
    return;
  QString path = prompts_.chooseLogFile();
  if (path.isEmpty())
    return;
  if (!engine_->Log().SaveToFile(path.toStdString()))
    prompts_.showMessage(QString::fromUtf8(kCannotOpenLogFile));
}

void MainWindow::ClearLog() {
  engine_->Log().Clear();
}

void MainWindow::EditDdnsTargets() {
  if (!engine_->Cycle().CheckRunning())
    prompts_.editDdns();
}

void MainWindow::ShowHistory() {
  if (!engine_->Cycle().CheckRunning())
    prompts_.showHistory();
}

void MainWindow::WatchIpv6(bool watch) {
  if (engine_->Cycle().CheckRunning() || ended_)
    return;
  SayIfNotStored(store_.WriteInt(keys::kIpv6, watch ? 1 : 0));
  // The file has the last word: the next check reads it, and the window shows what it holds.
  ReloadSettings();
}

void MainWindow::ImportWindowsSettings() {
  if (engine_->Cycle().CheckRunning() || ended_)
    return;
  const QString path = prompts_.chooseImportFile();
  if (path.isEmpty() || ended_)
    return;  // cancelled, or the program ended under the dialog
  const RegistryImport imported = ReadRegistryExportFile(path.toStdString());
  if (!imported) {
    prompts_.showMessage(QString::fromStdString(imported.error));
    return;
  }
  groups_.Refresh();
  if (!prompts_.confirm(ImportQuestion(path, imported, groups_.Groups().size())) || ended_)
    return;
  if (StoredImport stored = StoreRegistryImport(store_, imported); !stored) {
    prompts_.showMessage(QString::fromStdString(stored.error));
    return;
  }
  // As after any other program's change of the file: the groups and the settings are read again.
  OnSettingsFileChanged();
}

void MainWindow::SayIfNotStored(const SettingsWriteResult& written) {
  if (!written && written != SettingsWrite::Unchanged)
    prompts_.showMessage(QString::fromUtf8(kCannotStoreSetting) +
                         QString::fromStdString(written.Reason()));
}

void MainWindow::ShowAbout() {
  if (!engine_->Cycle().CheckRunning())
    prompts_.showAbout();
}

QMenu* MainWindow::MakeContextMenu() {
  auto* menu = new QMenu(this);
  bool idle = !engine_->Cycle().CheckRunning();
  auto add = [menu](const char* text, ContextCommand command, bool enabled) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setData(QVariant::fromValue(command));
    action->setEnabled(enabled);
    return action;
  };
  add("複製", ContextCommand::CopyLog, true);
  add("另存新檔...", ContextCommand::SaveLog, idle);
  menu->addSeparator();
  add("清除", ContextCommand::ClearLog, true);
  menu->addSeparator();
  add("動態 DNS(D)...", ContextCommand::Ddns, idle);
  add("IP 位址紀錄(H)...", ContextCommand::History, idle);
  add("匯入 Windows 設定...", ContextCommand::ImportWindows, idle);
  QAction* watchIpv6 = add(kWatchIpv6Item, ContextCommand::WatchIpv6, idle);
  watchIpv6->setCheckable(true);
  watchIpv6->setChecked(engine_->Settings().ipv6 != 0);
  // Desktops give a program no system menu of its own; the about item lives here instead.
  menu->addSeparator();
  add("關於(A)...", ContextCommand::About, idle);
  return menu;
}

void MainWindow::RunContextCommand(ContextCommand command, bool checked) {
  switch (command) {
    case ContextCommand::CopyLog:
      CopyLog();
      break;
    case ContextCommand::SaveLog:
      SaveLog();
      break;
    case ContextCommand::ClearLog:
      ClearLog();
      break;
    case ContextCommand::About:
      ShowAbout();
      break;
    case ContextCommand::Ddns:
      EditDdnsTargets();
      break;
    case ContextCommand::History:
      ShowHistory();
      break;
    case ContextCommand::ImportWindows:
      ImportWindowsSettings();
      break;
    case ContextCommand::WatchIpv6:
      WatchIpv6(checked);  // the item's state after the click
      break;
    case ContextCommand::None:
      break;
  }
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  // Not exec(): a menu opened during a check must not hold the check's waits up.
  QMenu* menu = MakeContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  connect(menu, &QMenu::triggered, this, [this](QAction* action) {
    RunContextCommand(action->data().value<ContextCommand>(), action->isChecked());
  });
  menu->popup(event->globalPos());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  RequestEnd();
}

void MainWindow::changeEvent(QEvent* event) {
  SizingDialog::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized))
    return;
  if (tray_ == nullptr || !tray_->TrayAvailable())
    return;  // hidden without a tray, the window could not be found again
  QTimer::singleShot(0, this, [this] {
    if (!(windowState() & Qt::WindowMinimized))
      return;
    hide();
  });
}

void MainWindow::SetCountdownLabel(const std::string& text) {
  if (auto* label = ControlAs<QLabel>(ids::kCountdown))
    label->setText(QString::fromStdString(text));
}

void MainWindow::ShowCurrentAddress(const std::string& address) {
  address_ = address;
  if (auto* field = ControlAs<QLineEdit>(ids::kAddress))
    field->setText(QString::fromStdString(address));
  ShowAddresses();
}

void MainWindow::ShowCurrentAddress6(const std::string& address6) {
  address6_ = address6;
  ShowAddresses();
}

void MainWindow::OnAddressChanged(const std::string& before, const std::string& now) {
  Notify(QStringLiteral("IP 已改變\n原IP： %1\n新IP： %2")
             .arg(QString::fromStdString(before.empty() ? kNoAddressYet : before),
                  QString::fromStdString(now)));
}

void MainWindow::OnAddress6Changed(const std::string& before, const std::string& now) {
  Notify(QStringLiteral("IPv6 位址已改變\n原IPv6： %1\n新IPv6： %2")
             .arg(QString::fromStdString(before.empty() ? kNoAddressYet : before),
                  QString::fromStdString(now)));
}

void MainWindow::OnTrouble(const std::string& text) {
  Notify(QString::fromStdString(text));
}

void MainWindow::Notify(const QString& body) {
  if (engine_->Settings().notifications != 0)
    notifier_.Notify(body);
}

void MainWindow::RequestClose() {
  // Posted, as a close request is: the check returns first.
  QTimer::singleShot(0, this, &MainWindow::RequestEnd);
}

void MainWindow::EnableGuardedButtons(bool enabled) {
  for (int id : kCheckGuardedButtons) {
    if (QWidget* button = Control(id))
      button->setEnabled(enabled);
  }
}

void MainWindow::OnCheckStarted() {
  EnableGuardedButtons(false);
}

void MainWindow::OnCheckEnded() {
  EnableGuardedButtons(true);
  // The check read the settings again: "IPv6", or an address another program stored, may have
  // changed.
  ShowStoredAddresses();
  if (endRequested_)
    QTimer::singleShot(0, this, &MainWindow::Finish);
}

void MainWindow::RequestEnd() {
  if (ended_)
    return;
  endRequested_ = true;
  if (engine_->Cycle().CheckRunning()) {
    hide();  // the program ends as soon as the check has finished
    return;
  }
  Finish();
}

void MainWindow::Finish() {
  if (ended_ || engine_->Cycle().CheckRunning())
    return;
  ended_ = true;
  if (settingsDialog_ != nullptr)
    settingsDialog_->reject();
  StoreGroups();
  engine_->Cycle().StopCountdown();
  hide();
  emit Ended();
}

void MainWindow::StoreGroups() {
  groups_.RebuildGroups();
}

void MainWindow::OnSettingsFileChanged() {
  groups_.Refresh();
  if (engine_->Cycle().CheckRunning())
    return;  // the check reads the file itself
  if (settingsDialog_ != nullptr) {
    // The dialog's values are the ones that count until it closes; the file is read after.
    settingsChangedMeanwhile_ = true;
    return;
  }
  ReloadSettings();
  // An interval set elsewhere where there was none starts the countdown; a running one keeps its
  // count and takes the new interval after its check.
  if (!ended_ && !engine_->Cycle().CountdownRunning() && engine_->Settings().interval > 0)
    engine_->Cycle().StartCountdown();
}

void MainWindow::ReloadSettings() {
  engine_->Settings().Load(store_);
  ShowStoredAddresses();
}

void MainWindow::ShowStoredAddresses() {
  address6_ = engine_->Settings().currentAddress6;
  ShowCurrentAddress(engine_->Settings().currentAddress);
}

}  // namespace tarvelle
