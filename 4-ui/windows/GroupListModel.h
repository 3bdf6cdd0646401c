#pragma once
// The group list's rows for the list view: column 0 the group's name with its check box, column 1
// its recipients, under the headings "群組設定檔名稱" and "Email 帳號    ". A tick is handed to the
// group source, which stores it at once. Every change of the rows resets the model.
#include <QAbstractTableModel>

#include "2-notify/GroupListSource.h"

namespace tarvelle {

class GroupListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit GroupListModel(GroupListSource& groups, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The rows changed under the model (a reload, an add, an edit, a delete).
  void Reset();

 private:
  GroupListSource& groups_;
};

}  // namespace tarvelle
