#pragma once
// DdnsDialog: the dynamic-DNS targets (template 150), a resizable list of the targets with their
// service, host names, the addresses last accepted and their state, and buttons to add, edit and
// delete them through DdnsTargetDialog. Every change is made on the targets as stored at that
// moment, under the settings lock, as tarvelle-cli makes it; a change that the targets' rules
// refuse is explained and the editor opens again with what was typed. A target stored that waits
// for the IPv6 address to be watched is stored with a word that says so.
#include <QStandardItemModel>
#include <QTreeView>
#include <functional>
#include <optional>
#include <string>

#include "1-core/SettingsStore.h"
#include "2-notify/DdnsTargetEdit.h"
#include "4-ui/SizingDialog.h"
#include "4-ui/ids/DdnsDialogIds.h"

namespace tarvelle {

class DdnsTargetDialog;

class DdnsDialog final : public SizingDialog {
  Q_OBJECT
 public:
  explicit DdnsDialog(SettingsStore& store, QWidget* parent = nullptr);

  const LayoutRow* LayoutMap() const override;

  // Tests answer the editor and the message box here.
  std::function<bool(DdnsTargetDialog&)> runEditor;
  std::function<void(const QString&)> showMessage;

  // The buttons' commands.
  void AddTarget();
  void EditTarget();
  void DeleteTarget();
  // Lists the targets as stored now.
  void Refresh();

  QStandardItemModel& Model() { return model_; }
  QTreeView* List() const { return ControlAs<QTreeView>(ddns_dialog_ids::kList); }

 private:
  // Runs the editor until the change is stored or the editor is cancelled.
  void EditUntilStored(DdnsTargetDialog& editor);
  // Why a change of the targets did not reach the file; nothing when it did (or had nothing to do).
  static std::optional<std::string> WhyNotStored(const DdnsEditResult& result);
  std::optional<int> SelectedRow() const;
  // The name of the target in `row` as stored (the list shows control characters escaped).
  std::string StoredName(int row) const;

  SettingsStore& store_;
  QStandardItemModel model_;
};

}  // namespace tarvelle
