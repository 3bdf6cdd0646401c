#include "4-ui/windows/HistoryDialog.h"

#include <QDateTime>

#include "1-core/AddressHistory.h"
#include "1-core/SettingsKeys.h"

namespace tarvelle {
namespace {

// The list takes the extra room and "關閉" keeps to the corner.
constexpr LayoutRow kHistoryLayoutMap[] = {
    {.control = history_dialog_ids::kList, .flags = kGrowX | kGrowY},
    {.control = history_dialog_ids::kClose, .flags = kMoveX | kMoveY},
    kEndOfMapRow,
};

QString LocalTimeText(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

HistoryDialog::HistoryDialog(SettingsStore& store, QWidget* parent)
    : SizingDialog(history_dialog_ids::kTemplate, parent), store_(store) {
  model_.setHorizontalHeaderLabels(
      {QStringLiteral("IP 位址"), QStringLiteral("起始時間"), QStringLiteral("最後時間")});
  if (QTreeView* list = List()) {
    list->setModel(&model_);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
  InitLayout(true, true, kDialogThickFrame);
  Refresh();
}

const LayoutRow* HistoryDialog::LayoutMap() const {
  return kHistoryLayoutMap;
}

void HistoryDialog::Refresh() {
  model_.removeRows(0, model_.rowCount());
  std::optional<std::filesystem::path> path = AddressHistoryPath();
  const bool withIpv6 = store_.ReadInt(keys::kIpv6) != 0;
  std::vector<HistoryEntry> entries =
      path ? ReadAddressHistory(*path) : std::vector<HistoryEntry>();
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->ipv6 && !withIpv6)
      continue;
    model_.appendRow({new QStandardItem(QString::fromStdString(entry->address)),
                      new QStandardItem(LocalTimeText(entry->first)),
                      new QStandardItem(LocalTimeText(entry->last))});
  }
  if (QTreeView* list = List()) {
    for (int column = 0; column < model_.columnCount(); ++column)
      list->resizeColumnToContents(column);
  }
}

}  // namespace tarvelle
