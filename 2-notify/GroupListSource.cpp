#include "2-notify/GroupListSource.h"

#include "1-core/SettingsKeys.h"

namespace tarvelle {

void GroupListSource::Load(std::int32_t version) {
  // One read: what the rows show is exactly what the next change compares with.
  lastSeen_ = store_.ReadBytes(keys::kEmail);
  list_.LoadGroupsFrom(lastSeen_, version);
  list_.FillGroupList();
  Changed();
}

void GroupListSource::Changed() {
  if (rowsChanged_)
    rowsChanged_();
}

bool GroupListSource::Refresh() {
  std::optional<Bytes> stored = store_.ReadBytes(keys::kEmail);
  if (stored == lastSeen_)
    return false;
  std::optional<std::string> selected;
  if (auto row = list_.Selection(); row && *row < list_.Rows().size())
    selected = list_.Rows()[*row].record.name;
  // The value on file now says which layout it has; what this program wrote carries the field.
  list_.LoadGroupsFrom(stored, store_.ReadInt(keys::kVersion));
  list_.FillGroupList();
  lastSeen_ = std::move(stored);
  for (std::size_t i = 0; selected && i < list_.Rows().size(); ++i) {
    if (list_.Rows()[i].record.name == *selected) {
      list_.Select(i);
      break;
    }
  }
  Changed();
  return true;
}

std::optional<std::size_t> GroupListSource::RowOf(const MailGroupList& list,
                                                  const MailGroup& record) {
  const std::vector<GroupRow>& rows = list.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    MailGroup shown = rows[i].record;
    shown.enabled = record.enabled;  // the check box is compared apart
    if (shown == record)
      return i;
  }
  return std::nullopt;
}

GroupChange GroupListSource::Change(const MailGroupList::RowsEdit& edit) {
  GroupChange change = list_.EditShown(lastSeen_, edit);
  Changed();
  return change;
}

GroupChange GroupListSource::Add(const GroupFields& fields, const std::string& smtpServer) {
  return Change([&](MailGroupList& list) { return list.AddRow(fields, smtpServer); });
}

GroupChange GroupListSource::Edit(const MailGroup& before, const GroupFields& fields,
                                  const std::string& smtpServer) {
  return Change([&](MailGroupList& list) {
    std::optional<std::size_t> row = RowOf(list, before);
    return row ? list.EditRow(*row, fields, smtpServer) : list.AddRow(fields, smtpServer);
  });
}

GroupChange GroupListSource::Delete(const MailGroup& record) {
  return Change([&](MailGroupList& list) {
    std::optional<std::size_t> row = RowOf(list, record);
    return row ? list.DeleteRow(*row) : GroupChange::Unchanged;
  });
}

GroupChange GroupListSource::SetChecked(const MailGroup& record, bool checked) {
  return Change([&](MailGroupList& list) {
    std::optional<std::size_t> row = RowOf(list, record);
    if (!row)
      return GroupChange::Unchanged;
    list.SetChecked(*row, checked);
    return GroupChange::Stored;
  });
}

void GroupListSource::RebuildGroups() {
  Change([](MailGroupList&) { return GroupChange::Stored; });
}

}  // namespace tarvelle
