#include "4-cli/OptionTable.h"

namespace tarvelle::cli {
namespace {

// True when `action` is one of the words of `actions`.
bool Allows(std::string_view actions, std::string_view action) {
  while (!actions.empty()) {
    std::size_t end = actions.find(' ');
    if (actions.substr(0, end) == action)
      return true;
    actions.remove_prefix(end == std::string_view::npos ? actions.size() : end + 1);
  }
  return false;
}

const OptionRow* FindRow(std::span<const OptionRow> table, std::string_view option,
                         std::string_view action) {
  for (const OptionRow& row : table) {
    if (row.name == option && Allows(row.actions, action))
      return &row;
  }
  return nullptr;
}

}  // namespace

std::string ReadOptions(std::span<const OptionRow> table, const Args& args, std::size_t from,
                        std::string_view action, const std::string& command) {
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& option = args[i];
    const OptionRow* row = FindRow(table, option, action);
    if (row == nullptr)
      return "unknown option \"" + option + "\" for " + command;
    if (row->flag != nullptr) {
      *row->flag = true;
      continue;
    }
    if (i + 1 >= args.size())
      return option + " needs a value";
    *row->value = args[++i];
  }
  return {};
}

}  // namespace tarvelle::cli
