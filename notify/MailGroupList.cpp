#include "notify/MailGroupList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "core/SettingsKeys.h"
#include "core/UniqueFd.h"
#include "notify/StoredGroups.h"

namespace tarvelle {
namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i]))
      return false;
  }
  return true;
}

// Names the copy after its content, so loading the same damaged value again (the CLI reloads at
// every check) keeps one copy rather than one per load.
std::string ContentTag(const Bytes& bytes) {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

void ApplyFields(CEmail& record, const GroupFields& fields, const std::string& smtpServer) {
  record.m_strName = fields.name;
  record.m_strBody = fields.body;
  record.m_strSender = fields.sender;
  record.m_strSubject = fields.subject;
  record.m_strRecipients = fields.recipients;
  record.m_strSmtpServer = smtpServer;
}

}  // namespace

bool MailGroupList::LoadGroups(std::int32_t version) {
  groups_.clear();
  damaged_ = false;
  std::optional<Bytes> bytes = store_.ReadBytes(keys::kEmail);
  if (!bytes)
    return false;
  if (bytes->size() <= kMaxStoredGroupsBytes) {
    bool withEnabled = version >= 1;
    if (ReadStoredGroups(*bytes, withEnabled, groups_))
      return true;
    // "Version" is written apart from "Email"; a value in the other layout that fits it exactly
    // is what an interrupted save leaves behind, and is read as what it is.
    if (ReadStoredGroups(*bytes, !withEnabled, groups_))
      return true;
  }
  // Unread, the value would be replaced by the next save: keep it, over-long ones included.
  damaged_ = true;
  KeepDamagedValue(*bytes);
  return false;
}

void MailGroupList::KeepDamagedValue(const Bytes& bytes) {
  std::filesystem::path copy = store_.Path();
  copy += ".Email-" + ContentTag(bytes) + ".damaged";
  std::error_code ec;
  if (std::filesystem::exists(copy, ec)) {
    damagedCopy_ = copy;
    return;
  }
  UniqueFd out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out)
    return;
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(out.get(), data, left);
    if (n <= 0)
      return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(out.get()) == 0)
    damagedCopy_ = copy;
}

bool MailGroupList::SaveGroups() {
  Bytes bytes = WriteStoredGroups(groups_);
  if (bytes.size() > kMaxStoredGroupsBytes)
    return false;
  if (!store_.WriteBytes(keys::kEmail, bytes))
    return false;
  // The records now carry the enabled field; say so at once rather than at program end, so a
  // crash or another program reading meanwhile never takes them for the old layout.
  if (store_.ReadInt(keys::kVersion, 0) < 1)
    return store_.WriteInt(keys::kVersion, 1);
  return true;
}

void MailGroupList::FillGroupList() {
  rows_.clear();
  for (const CEmail& group : groups_) {
    rows_.insert(rows_.begin(), GroupRow{group, group.m_bEnabled != 0});
  }
  selection_ = rows_.empty() ? std::nullopt : std::optional<std::size_t>(0);
}

void MailGroupList::FillGroupListInStoredOrder() {
  rows_.clear();
  for (const CEmail& group : groups_)
    rows_.push_back(GroupRow{group, group.m_bEnabled != 0});
  selection_ = rows_.empty() ? std::nullopt : std::optional<std::size_t>(0);
}

bool MailGroupList::RebuildGroups() {
  groups_.clear();
  for (const GroupRow& row : rows_) {
    CEmail group = row.record;
    group.m_bEnabled = row.checked ? 1 : 0;
    groups_.push_back(std::move(group));
  }
  return SaveGroups();
}

std::optional<std::size_t> MailGroupList::FindGroupRow(std::string_view name) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (StartsWithIgnoreCase(rows_[i].record.m_strName, name))
      return i;
  }
  return std::nullopt;
}

GroupChange MailGroupList::AddGroup(const GroupFields& fields, const std::string& smtpServer) {
  if (FindGroupRow(fields.name))
    return GroupChange::NameClash;
  GroupRow row;
  ApplyFields(row.record, fields, smtpServer);
  row.record.m_bEnabled = 1;
  row.checked = true;
  rows_.push_back(std::move(row));
  return RebuildGroups() ? GroupChange::Stored : GroupChange::NotStored;
}

GroupChange MailGroupList::EditGroup(std::size_t row, const GroupFields& fields,
                                     const std::string& smtpServer) {
  std::optional<std::size_t> found = FindGroupRow(fields.name);
  if (row >= rows_.size() || (found && *found != row))
    return GroupChange::NameClash;
  ApplyFields(rows_[row].record, fields, smtpServer);
  return RebuildGroups() ? GroupChange::Stored : GroupChange::NotStored;
}

GroupChange MailGroupList::DeleteGroup(std::size_t row) {
  if (row < rows_.size())
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  if (selection_ && *selection_ >= rows_.size())
    selection_.reset();
  return RebuildGroups() ? GroupChange::Stored : GroupChange::NotStored;
}

}  // namespace tarvelle
