#pragma once
// HistoryDialog: the address history (template 160, 1-core/AddressHistory.h) as tarvelle-cli
// history lists it: a resizable list of the addresses, newest first, with the local times they
// were first and last seen; the IPv6 ones too while "IPv6" is set.
#include <QStandardItemModel>
#include <QTreeView>

#include "1-core/SettingsStore.h"
#include "4-ui/SizingDialog.h"
#include "4-ui/ids/HistoryDialogIds.h"

namespace tarvelle {

class HistoryDialog final : public SizingDialog {
  Q_OBJECT
 public:
  explicit HistoryDialog(SettingsStore& store, QWidget* parent = nullptr);

  const LayoutRow* LayoutMap() const override;

  // Lists the history as stored now.
  void Refresh();

  QStandardItemModel& Model() { return model_; }
  QTreeView* List() const { return ControlAs<QTreeView>(history_dialog_ids::kList); }

 private:
  SettingsStore& store_;
  QStandardItemModel model_;
};

}  // namespace tarvelle
