// tarvelle-cli config [KEY [VALUE|-]]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "1-core/FileIo.h"
#include "1-core/IntegerText.h"
#include "1-core/SettingsKeys.h"
#include "4-cli/CliCommand.h"
#include "4-cli/Failure.h"

namespace tarvelle::cli {
namespace {

// A value on standard input may be as long as the longest one a settings file holds (the groups'
// 1 MiB written as hex is 3 MiB); reading stops one byte past this.
constexpr std::size_t kMaxInputValue = 4 * 1024 * 1024;

// The listing is often pasted into a question or shown on a screen; passwords stay out of it.
bool IsSecret(const SettingKey& key) {
  return key.name == keys::kPassword || key.name == keys::kAuthPwd;
}

// The value given as "-": standard input, one trailing line break taken off.
bool ReadInputValue(std::string& value) {
  ReadResult read = ReadToEnd(STDIN_FILENO, kMaxInputValue);
  if (!read)
    return false;
  value = std::move(read.bytes);
  if (value.ends_with("\r\n"))
    value.resize(value.size() - 2);
  else if (value.ends_with('\n'))
    value.pop_back();
  return true;
}

const char* KindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer:
      return "integer";
    case ValueKind::Text:
      return "text";
    case ValueKind::Bytes:
      return "bytes";
  }
  return "";
}

// " of 0 or more" for a key with a smallest value, " from 0 to 1" for one with both limits.
std::string LimitText(const SettingKey& key) {
  bool hasMinimum = key.minimum != std::numeric_limits<std::int32_t>::min();
  bool hasMaximum = key.maximum != std::numeric_limits<std::int32_t>::max();
  if (hasMinimum && hasMaximum)
    return " from " + std::to_string(key.minimum) + " to " + std::to_string(key.maximum);
  if (hasMinimum)
    return " of " + std::to_string(key.minimum) + " or more";
  if (hasMaximum)
    return " of " + std::to_string(key.maximum) + " or less";
  return {};
}

std::string ValueText(const SettingsStore& store, const SettingKey& key) {
  switch (key.kind) {
    case ValueKind::Integer:
      return std::to_string(store.ReadInt(key.name));
    case ValueKind::Text:
      return store.ReadText(key.name);
    case ValueKind::Bytes: {
      auto bytes = store.ReadBytes(key.name);
      return bytes ? FormatHexBytes(*bytes) : std::string();
    }
  }
  return {};
}

int Write(SettingsStore& store, const SettingKey& key, const std::string& value) {
  SettingsWriteResult written;
  switch (key.kind) {
    case ValueKind::Integer: {
      std::int32_t number = 0;
      if (!ParseInteger(value, number) || !key.Accepts(number)) {
        std::cerr << "tarvelle-cli: " << key.name << " takes a whole number" << LimitText(key)
                  << ", not \"" << value << "\"\n";
        return kExitUsage;
      }
      written = store.WriteInt(key.name, number);
      break;
    }
    case ValueKind::Text:
      written = store.WriteText(key.name, value);
      break;
    case ValueKind::Bytes: {
      Bytes bytes;
      if (!ParseHexBytes(value, bytes)) {
        std::cerr << "tarvelle-cli: " << key.name
                  << " takes bytes as two-digit hex numbers separated by commas (01,00)\n";
        return kExitUsage;
      }
      written = store.WriteBytes(key.name, bytes);
      break;
    }
  }
  return written ? kExitOk : FailedWrite(written, store, "cannot write");
}

}  // namespace

int RunConfigCommand(SettingsStore& store, const Args& args) {
  if (args.empty()) {
    for (const SettingKey& key : AllSettingKeys()) {
      std::string value = ValueText(store, key);
      if (IsSecret(key) && !value.empty())
        value = "********";
      std::printf("%-16s %-8s %s\n", std::string(key.name).c_str(), KindName(key.kind),
                  value.c_str());
    }
    return kExitOk;
  }
  const SettingKey* key = FindSettingKey(args[0]);
  if (key == nullptr) {
    std::cerr << "tarvelle-cli: unknown setting \"" << args[0]
              << "\" (tarvelle-cli config lists them)\n";
    return kExitUsage;
  }
  if (args.size() == 1) {
    std::printf("%s\n", ValueText(store, *key).c_str());
    return kExitOk;
  }
  if (args.size() > 2) {
    std::cerr << "tarvelle-cli: config takes at most a key and a value\n";
    return kExitUsage;
  }
  if (args[1] != "-")
    return Write(store, *key, args[1]);
  std::string value;
  if (!ReadInputValue(value)) {
    std::cerr << "tarvelle-cli: cannot read the value of " << key->name
              << " from standard input (at most " << kMaxInputValue / (1024 * 1024) << " MiB)\n";
    return kExitUsage;
  }
  return Write(store, *key, value);
}

}  // namespace tarvelle::cli
