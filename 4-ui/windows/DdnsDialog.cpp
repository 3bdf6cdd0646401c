#include "4-ui/windows/DdnsDialog.h"

#include <QHeaderView>
#include <QPushButton>

#include "1-core/ActivityLog.h"
#include "2-notify/DdnsTargetEdit.h"
#include "2-notify/DdnsTargets.h"
#include "4-ui/HelpAndAbout.h"
#include "4-ui/windows/DdnsTargetDialog.h"

namespace tarvelle {
namespace {

// The list takes the extra room, the buttons keep to the right and "關閉" to the corner.
constexpr LayoutRow kDdnsLayoutMap[] = {
    {.control = ddns_dialog_ids::kList, .flags = kGrowX | kGrowY},
    {.control = ddns_dialog_ids::kAdd, .flags = kMoveX},
    {.control = ddns_dialog_ids::kEdit, .flags = kMoveX},
    {.control = ddns_dialog_ids::kDelete, .flags = kMoveX},
    {.control = ddns_dialog_ids::kClose, .flags = kMoveX | kMoveY},
    kEndOfMapRow,
};

// The state of a target as the list shows it: DdnsTargetState in the window's words.
QString DdnsStateText(const DdnsTarget& target) {
  if (!target.stopped.empty())
    return QStringLiteral("已停止：") + QString::fromStdString(ListedVisible(target.stopped));
  QString text = DdnsTargetState(target).starts_with("ok") ? QStringLiteral("已更新")
                                                           : QStringLiteral("等待更新");
  if (!target.stopped6.empty())
    text += QStringLiteral("（IPv6 已停止：") +
            QString::fromStdString(ListedVisible(target.stopped6)) + QStringLiteral("）");
  return text;
}

constexpr int kStoredNameRole = Qt::UserRole + 1;

}  // namespace

std::string DdnsDialog::StoredName(int row) const {
  return model_.item(row, 0)->data(kStoredNameRole).toString().toStdString();
}

DdnsDialog::DdnsDialog(SettingsStore& store, QWidget* parent)
    : SizingDialog(ddns_dialog_ids::kTemplate, parent), store_(store) {
  runEditor = [](DdnsTargetDialog& editor) { return editor.exec() == QDialog::Accepted; };
  showMessage = [this](const QString& text) { ShowMessageBox(this, text); };
  model_.setHorizontalHeaderLabels({QStringLiteral("名稱"), QStringLiteral("服務"),
                                    QStringLiteral("主機名稱"), QStringLiteral("最後位址"),
                                    QStringLiteral("狀態"), QStringLiteral("上次送出")});
  if (QTreeView* list = List()) {
    list->setModel(&model_);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(list, &QTreeView::doubleClicked, this, &DdnsDialog::EditTarget);
  }
  const std::pair<int, void (DdnsDialog::*)()> buttons[] = {
      {ddns_dialog_ids::kAdd, &DdnsDialog::AddTarget},
      {ddns_dialog_ids::kEdit, &DdnsDialog::EditTarget},
      {ddns_dialog_ids::kDelete, &DdnsDialog::DeleteTarget}};
  for (const auto& [id, handler] : buttons) {
    if (auto* button = ControlAs<QPushButton>(id))
      connect(button, &QPushButton::clicked, this, handler);
  }
  InitLayout(true, true, kDialogThickFrame);
  Refresh();
}

const LayoutRow* DdnsDialog::LayoutMap() const {
  return kDdnsLayoutMap;
}

void DdnsDialog::Refresh() {
  model_.removeRows(0, model_.rowCount());
  for (const DdnsTarget& target : DdnsTargetsIn(store_.ReadAll())) {
    QList<QStandardItem*> row;
    // A value edited by hand may hold control characters: shown as the log shows them.
    for (const std::string& text :
         {target.name, target.service, JoinHosts(target.hosts), DdnsHeldAddresses(target)}) {
      row << new QStandardItem(QString::fromStdString(ListedVisible(text)));
    }
    // The name as stored, for edit and delete: the one shown may be escaped.
    row.front()->setData(QString::fromStdString(target.name), kStoredNameRole);
    row << new QStandardItem(DdnsStateText(target));
    row << new QStandardItem(QString::fromStdString(DdnsLastSent(target)));
    model_.appendRow(row);
  }
  if (QTreeView* list = List()) {
    for (int column = 0; column < model_.columnCount(); ++column)
      list->resizeColumnToContents(column);
  }
}

std::optional<int> DdnsDialog::SelectedRow() const {
  QTreeView* list = List();
  if (list == nullptr || !list->currentIndex().isValid())
    return std::nullopt;
  return list->currentIndex().row();
}

std::optional<std::string> DdnsDialog::WhyNotStored(const DdnsEditResult& result) {
  if (!result.problem.empty())
    return result.problem;
  if (!result.written && result.written != SettingsWrite::Unchanged)
    return result.written.Reason();
  return std::nullopt;
}

void DdnsDialog::EditUntilStored(DdnsTargetDialog& editor) {
  while (runEditor(editor)) {
    DdnsTargetFields fields{.service = editor.service,
                            .server = editor.server,
                            .hosts = editor.hosts,
                            .user = editor.user,
                            .secret = editor.secret,
                            .zone = editor.zone,
                            .ttl = editor.ttl,
                            .algorithm = editor.algorithm};
    DdnsEditResult result = EditDdnsTarget(
        store_, editor.editing ? DdnsEditAction::Edit : DdnsEditAction::Add, editor.name, fields);
    std::optional<std::string> why = WhyNotStored(result);
    if (!why) {
      if (result.waitsForIpv6) {
        showMessage(
            QStringLiteral("網址範本只有 {ip6}，沒有 {ip}：主視窗右鍵選單的「同時監看 IPv6 "
                           "位址」勾選後，這個目標才會更新。"));
      }
      break;
    }
    showMessage(QStringLiteral("無法儲存動態 DNS 目標：") + QString::fromStdString(*why));
  }
  Refresh();
}

void DdnsDialog::AddTarget() {
  DdnsTargetDialog editor(this);
  EditUntilStored(editor);
}

void DdnsDialog::EditTarget() {
  std::optional<int> row = SelectedRow();
  if (!row)
    return;
  std::string name = StoredName(*row);
  std::optional<DdnsTarget> stored = FindDdnsTarget(store_.ReadAll(), name);
  if (!stored) {
    Refresh();  // removed meanwhile
    return;
  }
  DdnsTargetDialog editor(this);
  editor.editing = true;
  editor.name = stored->name;
  editor.service = stored->service;
  editor.server = stored->server;
  editor.hosts = JoinHosts(stored->hosts);
  editor.user = stored->user;
  editor.zone = stored->zone;
  editor.ttl = stored->ttl;
  editor.algorithm = stored->algorithm;
  EditUntilStored(editor);
}

void DdnsDialog::DeleteTarget() {
  std::optional<int> row = SelectedRow();
  if (!row)
    return;
  DdnsEditResult result = EditDdnsTarget(store_, DdnsEditAction::Delete, StoredName(*row), {});
  if (std::optional<std::string> why = WhyNotStored(result))
    showMessage(QStringLiteral("無法刪除動態 DNS 目標：") + QString::fromStdString(*why));
  Refresh();
}

}  // namespace tarvelle
