#include "2-notify/MailGroupList.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "1-core/AsciiText.h"
#include "1-core/SettingsKeys.h"
#include "1-core/StagedFile.h"
#include "2-notify/StoredGroups.h"

namespace tarvelle {
namespace {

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

void ApplyFields(MailGroup& record, const GroupFields& fields, const std::string& smtpServer) {
  record.name = fields.name;
  record.body = fields.body;
  record.sender = fields.sender;
  record.subject = fields.subject;
  record.recipients = fields.recipients;
  record.smtpServer = smtpServer;
}

}  // namespace

bool MailGroupList::ReadValue(const std::optional<Bytes>& bytes, std::int32_t version) {
  groups_.clear();
  damaged_ = false;
  if (!bytes)
    return false;
  if (bytes->size() <= kMaxStoredGroupsBytes) {
    bool withEnabled = version >= 1;
    // "Version" was once written apart from "Email"; a value in the other layout that fits it
    // exactly is what an interrupted save left behind, and is read as what it is. Only then are
    // bytes after the last record let go.
    for (bool exact : {true, false}) {
      for (bool layout : {withEnabled, !withEnabled}) {
        std::size_t trailing = 0;
        if (ReadStoredGroups(*bytes, layout, groups_, &trailing) && (!exact || trailing == 0))
          return true;
      }
    }
  }
  damaged_ = true;
  return false;
}

bool MailGroupList::LoadGroups(std::int32_t version) {
  return LoadGroupsFrom(store_.ReadBytes(keys::kEmail), version);
}

bool MailGroupList::LoadGroupsFrom(const std::optional<Bytes>& bytes, std::int32_t version) {
  if (ReadValue(bytes, version))
    return true;
  if (!damaged_)
    return false;
  // Unread, the value would be replaced by the next save: keep it, over-long ones included. Files
  // beside the settings file are made under its lock.
  store_.Update([&](SettingsDocument&) {
    KeepDamagedValue(*bytes);
    return false;
  });
  return false;
}

void MailGroupList::KeepDamagedValue(const Bytes& bytes) {
  damagedCopy_.clear();  // a copy of an earlier value is no copy of this one
  std::filesystem::path copy = store_.Path();
  copy += ".Email-" + ContentTag(bytes) + ".damaged";
  struct stat st {};
  if (::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    damagedCopy_ = copy;
    return;
  }
  std::filesystem::path tempPrefix = store_.Path();
  tempPrefix += ".tmp-";
  std::optional<StagedFile> staged = StagedFile::Create(tempPrefix);
  if (staged &&
      staged->Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) &&
      staged->LinkAs(copy)) {
    damagedCopy_ = copy;
  }
}

bool MailGroupList::PutInto(SettingsDocument& doc) const {
  Bytes bytes = WriteStoredGroups(groups_);
  if (bytes.size() > kMaxStoredGroupsBytes)
    return false;
  doc.Set(keys::kEmail, std::move(bytes));
  // The records carry the enabled field; "Version" says so in the same write, so nothing ever
  // reads them as the old layout.
  if (doc.Integer(keys::kVersion) < 1)
    doc.Set(keys::kVersion, 1);
  return true;
}

GroupChange MailGroupList::Save() {
  bool fits = true;
  lastWrite_ = store_.Update([&](SettingsDocument& doc) {
    fits = PutInto(doc);
    return fits;
  });
  if (!fits)
    return GroupChange::TooLarge;
  return lastWrite_ ? GroupChange::Stored : GroupChange::CannotWrite;
}

GroupChange MailGroupList::EditStored(const RowsEdit& edit) {
  return Edit(nullptr, edit);
}

GroupChange MailGroupList::EditShown(std::optional<Bytes>& shown, const RowsEdit& edit) {
  return Edit(&shown, edit);
}

GroupChange MailGroupList::Edit(std::optional<Bytes>* shown, const RowsEdit& edit) {
  GroupChange outcome = GroupChange::CannotWrite;
  std::optional<int> copyError;
  lastWrite_ = store_.Update([&](SettingsDocument& doc) {
    std::optional<Bytes> bytes = doc.BytesOf(keys::kEmail);
    if (shown == nullptr || bytes != *shown) {
      if (!ReadValue(bytes, doc.Integer(keys::kVersion)) && damaged_) {
        KeepDamagedValue(*bytes);
        if (damagedCopy_.empty()) {
          copyError = errno;
          return false;
        }
      }
      // A shown list keeps the way it shows the groups; the CLI's lists the stored order.
      if (shown != nullptr && reversed_)
        FillGroupList();
      else
        FillGroupListInStoredOrder();
      if (shown != nullptr)
        *shown = bytes;
    }
    outcome = edit(*this);
    if (outcome != GroupChange::Stored)
      return false;
    CollectionFromRows();
    if (!PutInto(doc))
      outcome = GroupChange::TooLarge;
    else if (shown != nullptr)
      *shown = doc.BytesOf(keys::kEmail);
    return outcome == GroupChange::Stored;
  });
  if (copyError)
    lastWrite_ = {SettingsWrite::Failed, *copyError};  // the damaged value's copy
  if (outcome == GroupChange::Stored && !lastWrite_)
    outcome = GroupChange::CannotWrite;
  return outcome;
}

void MailGroupList::FillGroupList() {
  rows_.clear();
  for (const MailGroup& group : groups_) {
    rows_.insert(rows_.begin(), GroupRow{group, group.enabled != 0});
  }
  reversed_ = true;
  selection_ = rows_.empty() ? std::nullopt : std::optional<std::size_t>(0);
}

void MailGroupList::FillGroupListInStoredOrder() {
  rows_.clear();
  for (const MailGroup& group : groups_)
    rows_.push_back(GroupRow{group, group.enabled != 0});
  reversed_ = false;
  selection_ = rows_.empty() ? std::nullopt : std::optional<std::size_t>(0);
}

void MailGroupList::CollectionFromRows() {
  groups_.clear();
  for (const GroupRow& row : rows_) {
    MailGroup group = row.record;
    group.enabled = row.checked ? 1 : 0;
    groups_.push_back(std::move(group));
  }
  // Rows shown newest first are stored oldest first, as they were read.
  if (reversed_)
    std::reverse(groups_.begin(), groups_.end());
}

bool MailGroupList::RebuildGroups() {
  CollectionFromRows();
  return SaveGroups();
}

std::optional<std::size_t> MailGroupList::FindGroupRow(std::string_view name) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (StartsWithIgnoreCase(rows_[i].record.name, name))
      return i;
  }
  return std::nullopt;
}

GroupChange MailGroupList::AddRow(const GroupFields& fields, const std::string& smtpServer) {
  if (FindGroupRow(fields.name))
    return GroupChange::NameClash;
  GroupRow row;
  ApplyFields(row.record, fields, smtpServer);
  row.record.enabled = 1;
  row.checked = true;
  // Stored last: at the top of a list shown newest first.
  rows_.insert(reversed_ ? rows_.begin() : rows_.end(), std::move(row));
  if (reversed_ && selection_)
    ++*selection_;
  return GroupChange::Stored;
}

GroupChange MailGroupList::EditRow(std::size_t row, const GroupFields& fields,
                                   const std::string& smtpServer) {
  std::optional<std::size_t> found = FindGroupRow(fields.name);
  if (row >= rows_.size() || (found && *found != row))
    return GroupChange::NameClash;
  ApplyFields(rows_[row].record, fields, smtpServer);
  return GroupChange::Stored;
}

GroupChange MailGroupList::DeleteRow(std::size_t row) {
  if (row < rows_.size())
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  if (selection_ && *selection_ >= rows_.size())
    selection_.reset();
  return GroupChange::Stored;
}

}  // namespace tarvelle
