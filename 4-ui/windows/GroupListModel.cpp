#include "4-ui/windows/GroupListModel.h"

namespace tarvelle {

GroupListModel::GroupListModel(GroupListSource& groups, QObject* parent)
    : QAbstractTableModel(parent), groups_(groups) {}

int GroupListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(groups_.List().Rows().size());
}

int GroupListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant GroupListModel::data(const QModelIndex& index, int role) const {
  const std::vector<GroupRow>& rows = groups_.List().Rows();
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows.size())
    return {};
  const GroupRow& row = rows[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    const std::string& text = index.column() == 0 ? row.record.name : row.record.recipients;
    return QString::fromStdString(text);
  }
  if (role == Qt::CheckStateRole && index.column() == 0)
    return row.checked ? Qt::Checked : Qt::Unchecked;
  return {};
}

QVariant GroupListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return {};
  return section == 0 ? QStringLiteral("群組設定檔名稱") : QStringLiteral("Email 帳號    ");
}

Qt::ItemFlags GroupListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.column() == 0)
    flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool GroupListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const std::vector<GroupRow>& rows = groups_.List().Rows();
  if (role != Qt::CheckStateRole || index.column() != 0 ||
      static_cast<std::size_t>(index.row()) >= rows.size()) {
    return false;
  }
  MailGroup record = rows[static_cast<std::size_t>(index.row())].record;
  groups_.SetChecked(record, value.toInt() == Qt::Checked);
  return true;
}

void GroupListModel::Reset() {
  beginResetModel();
  endResetModel();
}

}  // namespace tarvelle
