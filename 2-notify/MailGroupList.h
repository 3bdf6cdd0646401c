#pragma once
// The mail groups as the main window holds them, without a toolkit: the collection (stored order,
// what the cycle walks) and the list's rows (top to bottom, each with its own record and check
// box). The window binds its list view to the rows; tarvelle-cli edits through the same rules.
//
// Rules kept from the window's list: FillGroupList inserts each record at the top, so the list
// shows the stored order reversed (newest first); RebuildGroups takes the rows with each row's
// check box as the enabled flag and stores the result in the stored order again, bottom to top
// for a reversed list: the stored order changes only when the user changes it. A name clashes with
// the first row (from the top) whose name begins with it, ignoring ASCII letter case; an empty name
// clashes with any row. Add and edit record the current "SMTP" setting as the group's server; a
// clash drops the change.
//
// "Email" and "Version" are always written together, in one hold of the settings lock. EditStored
// reads, changes and writes the groups in one hold, so two programs changing groups at once never
// lose each other's change; a list shown for a while (the window's) is written as a whole by
// RebuildGroups, and is brought up to date by loading again when the file changes.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "1-core/MailGroup.h"
#include "1-core/SettingsStore.h"

namespace tarvelle {

// What the group editor hands back; the server and the check box are not the editor's.
struct GroupFields {
  std::string name;
  std::string body;
  std::string sender;
  std::string subject;
  std::string recipients;
};

// How an add, edit or delete ended. TooLarge and CannotWrite: the list changed but the stored
// value did not, because its stored form would pass the size limit, or because the file could not
// be written (LastWrite() says why). Unchanged: there was nothing to change (the group was
// already gone).
enum class GroupChange { Stored, NameClash, TooLarge, CannotWrite, Unchanged };

struct GroupRow {
  MailGroup record;
  bool checked = true;
};

class MailGroupList {
 public:
  explicit MailGroupList(SettingsStore& store) : store_(store) {}

  // Reads "Email" into the collection; `version` is the stored "Version" read at start (1 or more:
  // records carry the enabled field). True when groups were read; bytes after the last complete
  // record are ignored. A value that ends inside a record, or one over the size limit, loads as
  // no groups, and its bytes are first copied beside the settings file (DamagedCopy()).
  bool LoadGroups(std::int32_t version);
  // The same from a value already read (the caller compares it with what it read before).
  bool LoadGroupsFrom(const std::optional<Bytes>& bytes, std::int32_t version);
  // Writes the collection to "Email" with "Version" = 1 (the layout it is written in) in one
  // write. False when nothing was written (LastWrite() says why, unless the stored form would pass
  // the size limit).
  bool SaveGroups() { return Save() == GroupChange::Stored; }

  // Under the settings lock: loads the stored groups as they are now, fills the rows in stored
  // order, runs `edit` on this list (through AddRow, EditRow, DeleteRow, SetChecked) and, when it
  // returns Stored, writes the collection from the rows before letting the lock go. Returns what
  // `edit` returned, or TooLarge or CannotWrite when nothing could be written (CannotWrite also
  // when the stored value is damaged and no copy of it could be kept; `edit` is then not run).
  using RowsEdit = std::function<GroupChange(MailGroupList&)>;
  GroupChange EditStored(const RowsEdit& edit);
  // The same for a list that is shown (the window's): while the stored value is still `shown`
  // (what the list last read or wrote), the rows are edited as they stand, in the order shown;
  // otherwise they are loaded in stored order first. `shown` then holds the stored value.
  GroupChange EditShown(std::optional<Bytes>& shown, const RowsEdit& edit);

  // Rows from the collection, each inserted at the top; selects the first row. The list is then
  // reversed: a later reload of a shown list (EditShown) fills it the same way.
  void FillGroupList();
  // Rows in the collection's own order (tarvelle-cli shows and edits the stored order).
  void FillGroupListInStoredOrder();
  // Collection from the rows in stored order (bottom to top when reversed), enabled from the
  // check boxes; then SaveGroups.
  bool RebuildGroups();

  const std::vector<MailGroup>& Groups() const { return groups_; }
  const std::vector<GroupRow>& Rows() const { return rows_; }
  std::optional<std::size_t> Selection() const { return selection_; }
  void Select(std::optional<std::size_t> row) { selection_ = row; }
  void SetChecked(std::size_t row, bool checked) { rows_.at(row).checked = checked; }

  // The first row from the top whose name begins with `name` (ASCII case ignored).
  std::optional<std::size_t> FindGroupRow(std::string_view name) const;

  // The rows' rules, storing nothing (run them through EditStored or EditShown): Stored means the
  // rows changed. AddRow adds a row that is stored last (enabled, server = `smtpServer`): at the
  // bottom, or at the top of a reversed list; EditRow
  // updates the row (server = `smtpServer`, check box untouched), a clash being a new name that
  // matches another row found before the edited one; DeleteRow removes the row.
  GroupChange AddRow(const GroupFields& fields, const std::string& smtpServer);
  GroupChange EditRow(std::size_t row, const GroupFields& fields, const std::string& smtpServer);
  GroupChange DeleteRow(std::size_t row);

  // How the last write of the settings file ended, and why it failed.
  const SettingsWriteResult& LastWrite() const { return lastWrite_; }

  // The last load found a value it could not read; its copy (empty when none could be made).
  bool Damaged() const { return damaged_; }
  const std::filesystem::path& DamagedCopy() const { return damagedCopy_; }

 private:
  GroupChange Edit(std::optional<Bytes>* shown, const RowsEdit& edit);
  // SaveGroups: Stored, TooLarge or CannotWrite.
  GroupChange Save();
  // The collection from a stored value; false (and damaged_) when it cannot be read.
  bool ReadValue(const std::optional<Bytes>& bytes, std::int32_t version);
  // Call with the settings lock held.
  void KeepDamagedValue(const Bytes& bytes);
  // The collection from the rows in stored order, enabled from the check boxes.
  void CollectionFromRows();
  // Puts the collection's stored form into the document; false past the size limit.
  bool PutInto(SettingsDocument& doc) const;

  SettingsStore& store_;
  std::vector<MailGroup> groups_;
  std::vector<GroupRow> rows_;
  bool reversed_ = false;  // the rows show the stored order bottom to top
  std::optional<std::size_t> selection_;
  bool damaged_ = false;
  std::filesystem::path damagedCopy_;
  SettingsWriteResult lastWrite_;
};

}  // namespace tarvelle
