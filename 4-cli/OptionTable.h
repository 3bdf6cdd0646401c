#pragma once
// The `--option value` words after a command's action, read against the command's one table: each
// row names an option, where its value goes (or the switch it sets) and the actions that allow
// it. An option no row allows for the action, and an option whose value is missing, end the
// reading with the error to print; an option given again keeps its last value.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "4-cli/CliCommand.h"

namespace tarvelle::cli {

struct OptionRow {
  std::string_view name;                        // "--sender"
  std::optional<std::string>* value = nullptr;  // where the word after it goes
  bool* flag = nullptr;                         // or, for an option without a value, what it sets
  std::string_view actions;                     // the actions that allow it, "add edit"
};

// Reads args[from...] for `action`. Empty when all is well, else the error; an option the table
// does not allow is "unknown option \"--x\" for " + `command`.
std::string ReadOptions(std::span<const OptionRow> table, const Args& args, std::size_t from,
                        std::string_view action, const std::string& command);

}  // namespace tarvelle::cli
