// tarvelle-cli groups [add|edit|delete|enable|disable ...]: the mail groups, with the rules of the
// window's list (a new name may not be the beginning of another group's name; add and edit
// record the current "SMTP" setting as the group's server). Every change is stored at once.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include "1-core/ActivityLog.h"
#include "1-core/AsciiText.h"
#include "1-core/FileIo.h"
#include "1-core/SettingsKeys.h"
#include "1-core/UniqueFd.h"
#include "2-notify/MailGroupList.h"
#include "2-notify/MessageComposition.h"
#include "2-notify/StoredGroups.h"
#include "4-cli/CliCommand.h"
#include "4-cli/Failure.h"
#include "4-cli/OptionTable.h"

namespace tarvelle::cli {
namespace {

struct GroupOptions {
  std::optional<std::string> name, sender, recipients, subject, bodyFile;
};

bool HoldsLineBreak(const std::optional<std::string>& text) {
  return text && HasLineBreak(*text);
}

// Reads the options of groups add and edit after the group name. Empty when all is well, else the
// error.
std::string ParseOptions(const Args& args, std::size_t from, const std::string& action,
                         GroupOptions& options) {
  const OptionRow table[] = {
      {.name = "--sender", .value = &options.sender, .actions = "add edit"},
      {.name = "--to", .value = &options.recipients, .actions = "add edit"},
      {.name = "--subject", .value = &options.subject, .actions = "add edit"},
      {.name = "--body-file", .value = &options.bodyFile, .actions = "add edit"},
      {.name = "--name", .value = &options.name, .actions = "edit"},
  };
  if (std::string error = ReadOptions(table, args, from, action, "groups"); !error.empty())
    return error;
  if (HoldsLineBreak(options.name) || HoldsLineBreak(options.sender) ||
      HoldsLineBreak(options.recipients) || HoldsLineBreak(options.subject)) {
    return "a name, sender, recipient list or subject may not hold a line break";
  }
  return {};
}

// Bounded: a body file may be a device that never ends. A directory fails to read.
bool ReadBody(const std::string& path, std::string& body) {
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in)
    return false;
  ReadResult read = ReadToEnd(in.get(), kMaxStoredGroupsBytes);
  if (!read)
    return false;
  body = std::move(read.bytes);
  return true;
}

std::optional<std::size_t> FindExact(const MailGroupList& list, const std::string& name) {
  for (std::size_t i = 0; i < list.Rows().size(); ++i) {
    if (list.Rows()[i].record.name == name)
      return i;
  }
  return std::nullopt;
}

int ClashError(const MailGroupList& list, const std::string& name) {
  std::optional<std::size_t> row = list.FindGroupRow(name);
  std::string other = row ? list.Rows()[*row].record.name : std::string();
  return Fail("the name \"" + name + "\" clashes with the group \"" + other +
              "\": a new name may not be the beginning of an existing group's name, letter case "
              "aside");
}

int Outcome(GroupChange change, const MailGroupList& list, const std::string& name,
            const SettingsStore& store) {
  switch (change) {
    case GroupChange::Stored:
    case GroupChange::Unchanged:
      return kExitOk;
    case GroupChange::NameClash:
      return ClashError(list, name);
    case GroupChange::TooLarge:
      return Fail(
          "cannot store the groups: together they would pass 1 MiB, the most the "
          "settings file holds for them; nothing was changed");
    case GroupChange::CannotWrite:
      return FailedWrite(list.LastWrite(), store, "cannot store the groups in");
  }
  return kExitUsage;
}

// Add and edit record the current "SMTP" setting; an empty one leaves the group nowhere to go.
int Recorded(int status, const std::string& smtp, const std::string& name) {
  if (status == kExitOk && smtp.empty()) {
    std::cerr << "tarvelle-cli: note: \"SMTP\" is empty, so the group \"" << name
              << "\" has no server to be mailed through; set one with \"tarvelle-cli config SMTP "
                 "HOST\", then edit the group\n";
  }
  return status;
}

// Control characters in a value (a file edited by hand) are shown as the log shows them.
int List(const MailGroupList& list) {
  for (const MailGroup& group : list.Groups()) {
    std::printf("%s\t%s\t%s\t%s\n", ListedVisible(group.name).c_str(),
                group.enabled != 0 ? "enabled" : "disabled",
                ListedVisible(group.recipients).c_str(), ListedVisible(group.smtpServer).c_str());
  }
  return kExitOk;
}

// Loads the stored groups in stored order; false when they cannot be read and no copy of them
// could be kept, which would let a change drop them.
bool Load(MailGroupList& list, const SettingsStore& store) {
  list.LoadGroups(store.ReadInt(keys::kVersion));
  if (list.Damaged()) {
    if (list.DamagedCopy().empty())
      return false;
    std::cerr << "tarvelle-cli: the stored groups cannot be read; their bytes are kept in "
              << list.DamagedCopy().string() << "\n";
  }
  list.FillGroupListInStoredOrder();
  return true;
}

// What an action asks for beyond the group's name: its options and the body file's text. Read
// before the change is made, so that the change itself is made on the groups as stored then.
struct Request {
  std::string action;
  std::string name;
  GroupOptions options;
  std::optional<std::string> body;
};

// Empty when the request is sound, else the error.
std::string ReadRequest(const Args& args, Request& request) {
  request.action = args[0];
  const std::string& action = request.action;
  if (action != "add" && action != "edit" && action != "delete" && action != "enable" &&
      action != "disable") {
    return "unknown groups action \"" + action + "\" (add, edit, delete, enable, disable)";
  }
  if (args.size() < 2)
    return "groups " + action + " needs a group name";
  request.name = args[1];
  if (action == "add" || action == "edit") {
    if (std::string error = ParseOptions(args, 2, action, request.options); !error.empty()) {
      return error;
    }
  } else if (args.size() > 2) {
    return "groups " + action + " takes only a group name";
  }
  if (const std::optional<std::string>& file = request.options.bodyFile) {
    std::string text;
    if (!ReadBody(*file, text))
      return "cannot read the body from \"" + *file + "\" (at most 1 MiB)";
    request.body = std::move(text);
  }
  return {};
}

int Add(MailGroupList& list, const SettingsStore& store, const Request& request,
        const std::string& smtp) {
  const GroupOptions& options = request.options;
  if (!options.sender || !options.recipients)
    return Fail("groups add needs --sender ADDRESS and --to ADDRESSES");
  if (HasLineBreak(request.name))
    return Fail("a group name may not hold a line break");
  GroupFields fields{.name = request.name,
                     .body = request.body.value_or(NewGroupBody(store.ReadInt(keys::kIpv6) != 0)),
                     .sender = *options.sender,
                     .subject = options.subject.value_or(std::string(kNewGroupSubject)),
                     .recipients = *options.recipients};
  GroupChange change =
      list.EditStored([&](MailGroupList& rows) { return rows.AddRow(fields, smtp); });
  return Recorded(Outcome(change, list, request.name, store), smtp, request.name);
}

// Edit, delete, enable or disable the group of exactly that name.
int Change(MailGroupList& list, const SettingsStore& store, const Request& request,
           const std::string& smtp) {
  const std::string& action = request.action;
  const GroupOptions& options = request.options;
  bool missing = false;
  std::string newName = request.name;
  GroupChange change = list.EditStored([&](MailGroupList& rows) {
    std::optional<std::size_t> row = FindExact(rows, request.name);
    missing = !row.has_value();
    if (missing)
      return GroupChange::Unchanged;
    if (action == "delete")
      return rows.DeleteRow(*row);
    if (action == "enable" || action == "disable") {
      rows.SetChecked(*row, action == "enable");
      return GroupChange::Stored;
    }
    const MailGroup& record = rows.Rows()[*row].record;
    GroupFields fields{.name = options.name.value_or(record.name),
                       .body = request.body.value_or(record.body),
                       .sender = options.sender.value_or(record.sender),
                       .subject = options.subject.value_or(record.subject),
                       .recipients = options.recipients.value_or(record.recipients)};
    newName = fields.name;
    return rows.EditRow(*row, fields, smtp);
  });
  if (missing)
    return Fail("no group is named \"" + request.name + "\" (tarvelle-cli groups lists them)");
  int status = Outcome(change, list, newName, store);
  return action == "edit" ? Recorded(status, smtp, newName) : status;
}

}  // namespace

int RunGroupsCommand(SettingsStore& store, const Args& args) {
  MailGroupList list(store);
  if (!Load(list, store))
    return Fail("the stored groups cannot be read, and no copy of them could be kept");
  if (args.empty())
    return List(list);
  Request request;
  if (std::string error = ReadRequest(args, request); !error.empty())
    return Fail(error);
  const std::string smtp = store.ReadText(keys::kSmtp);
  return request.action == "add" ? Add(list, store, request, smtp)
                                 : Change(list, store, request, smtp);
}

}  // namespace tarvelle::cli
