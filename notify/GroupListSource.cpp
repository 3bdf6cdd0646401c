/*
 * Keeps the mail-group list shown to the user in step with the stored Email value. lastSeen_ holds
 * the bytes last loaded or written. Every change calls Refresh first, which reloads only when the
 * stored bytes differ and keeps the selection by name. Each change then finds its row by content
 * rather than by index. Stored updates lastSeen_ and rowsChanged_ tells the view.
 */
#include "notify/GroupListSource.h"

#include "core/SettingsKeys.h"

namespace tarvelle {

void GroupListSource::Load(std::int32_t version) {
  list_.LoadGroups(version);
  list_.FillGroupList();
  Remember();
  Changed();
}

void GroupListSource::Remember() {
  lastSeen_ = store_.ReadBytes(keys::kEmail);
}

void GroupListSource::Changed() {
  if (rowsChanged_)
    rowsChanged_();
}

// Returns false with nothing reloaded when the stored bytes equal lastSeen_, including when both
// are absent.
bool GroupListSource::Refresh() {
  std::optional<Bytes> stored = store_.ReadBytes(keys::kEmail);
  if (stored == lastSeen_)
    return false;
  std::optional<std::string> selected;
  if (auto row = list_.Selection(); row && *row < list_.Rows().size())
    selected = list_.Rows()[*row].record.m_strName;
  // The value on file now says which layout it has; what this program wrote carries the field.
  list_.LoadGroups(store_.ReadInt(keys::kVersion, 0));
  // Load shows the groups newest first, because FillGroupList inserts each at the front; a refresh
  // keeps the stored order instead.
  list_.FillGroupListInStoredOrder();
  lastSeen_ = std::move(stored);
  // Reselects the first row with the previous name. If there is none, the first row chosen by the
  // fill stays selected.
  for (std::size_t i = 0; selected && i < list_.Rows().size(); ++i) {
    if (list_.Rows()[i].record.m_strName == *selected) {
      list_.Select(i);
      break;
    }
  }
  Changed();
  return true;
}

// Compares whole records except the enabled flag, so a row whose check box changed elsewhere is
// still found. The first equal row wins.
std::optional<std::size_t> GroupListSource::RowOf(const CEmail& record) const {
  const std::vector<GroupRow>& rows = list_.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    CEmail shown = rows[i].record;
    shown.m_bEnabled = record.m_bEnabled;  // the check box is compared apart
    if (shown == record)
      return i;
  }
  return std::nullopt;
}

GroupChange GroupListSource::Stored(GroupChange change) {
  // A name clash stores nothing, so lastSeen_ keeps the old bytes and the next Refresh still
  // notices outside changes.
  if (change != GroupChange::NameClash)
    Remember();
  Changed();
  return change;
}

GroupChange GroupListSource::Add(const GroupFields& fields, const std::string& smtpServer) {
  Refresh();
  return Stored(list_.AddGroup(fields, smtpServer));
}

GroupChange GroupListSource::Edit(const CEmail& before, const GroupFields& fields,
                                  const std::string& smtpServer) {
  Refresh();
  std::optional<std::size_t> row = RowOf(before);
  // The edited group no longer exists on file, so the edit is stored as a new group.
  if (!row)
    return Stored(list_.AddGroup(fields, smtpServer));
  return Stored(list_.EditGroup(*row, fields, smtpServer));
}

GroupChange GroupListSource::Delete(const CEmail& record) {
  Refresh();
  std::optional<std::size_t> row = RowOf(record);
  if (!row) {
    Changed();
    return GroupChange::Stored;  // already gone
  }
  return Stored(list_.DeleteGroup(*row));
}

GroupChange GroupListSource::SetChecked(const CEmail& record, bool checked) {
  Refresh();
  std::optional<std::size_t> row = RowOf(record);
  if (!row) {
    Changed();
    return GroupChange::Stored;
  }
  list_.SetChecked(*row, checked);
  // RebuildGroups writes every row, so a failed write becomes NotStored.
  return Stored(list_.RebuildGroups() ? GroupChange::Stored : GroupChange::NotStored);
}

void GroupListSource::RebuildGroups() {
  Refresh();
  list_.RebuildGroups();
  Remember();
}

}  // namespace tarvelle
