#pragma once
// The window's mail groups: a MailGroupList whose rows the window shows, serving as the cycle's
// group source. Every change the window makes (add, edit, delete, a tick, a rebuild) is read,
// made and stored in one hold of the settings lock, so the list never holds anything the file
// lacks. Other programs (tarvelle-cli, a second editor) may change the stored groups meanwhile:
// within each change, and whenever the window hears that the file changed, the list is reloaded
// from "Email" when that value is no longer what this list last read or wrote. So neither side
// silently overwrites the other's change. The rows always show the stored order reversed (newest
// first); what is stored keeps the stored order.
#include <cstdint>
#include <functional>
#include <optional>

#include "1-core/CycleSteps.h"
#include "1-core/SettingsStore.h"
#include "2-notify/MailGroupList.h"

namespace tarvelle {

class GroupListSource final : public MailGroupSource {
 public:
  explicit GroupListSource(SettingsStore& store) : store_(store), list_(store) {}

  // Loads the groups at start with the "Version" read then, and fills the rows (reversed).
  void Load(std::int32_t version);

  // Reloads the rows (reversed) when the stored value changed under the list. True when
  // the rows changed; the selection then moves to the row of the same name, else the first row.
  bool Refresh();

  // The window's changes; each refreshes first. `smtpServer` is the current "SMTP" setting.
  GroupChange Add(const GroupFields& fields, const std::string& smtpServer);
  // Edits the row that held `before` when the editor opened; if another program removed it
  // meanwhile, the typed group is added rather than lost. A row another program removed cannot
  // be deleted or ticked: Unchanged.
  GroupChange Edit(const MailGroup& before, const GroupFields& fields,
                   const std::string& smtpServer);
  GroupChange Delete(const MailGroup& record);
  GroupChange SetChecked(const MailGroup& record, bool checked);

  // MailGroupSource: stores the rows with their check boxes (a refresh first).
  void RebuildGroups() override;
  const std::vector<MailGroup>& Groups() const override { return list_.Groups(); }

  const MailGroupList& List() const { return list_; }
  void Select(std::optional<std::size_t> row) { list_.Select(row); }

  // Called after every change of the rows (the window resets its view).
  void SetRowsChanged(std::function<void()> rowsChanged) { rowsChanged_ = std::move(rowsChanged); }

 private:
  static std::optional<std::size_t> RowOf(const MailGroupList& list, const MailGroup& record);
  GroupChange Change(const MailGroupList::RowsEdit& edit);
  void Changed();

  SettingsStore& store_;
  MailGroupList list_;
  std::optional<Bytes> lastSeen_;
  std::function<void()> rowsChanged_;
};

}  // namespace tarvelle
