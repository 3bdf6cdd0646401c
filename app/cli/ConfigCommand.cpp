// tarvelle-cli config [KEY [VALUE]]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/cli/CliCommand.h"
#include "core/IntegerText.h"
#include "core/SettingsKeys.h"

namespace tarvelle::cli {
namespace {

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

std::string ValueText(const SettingsStore& store, const SettingKey& key) {
  switch (key.kind) {
    case ValueKind::Integer:
      return std::to_string(store.ReadInt(key.name, key.integerDefault));
    case ValueKind::Text:
      return store.ReadText(key.name, key.textDefault);
    case ValueKind::Bytes: {
      auto bytes = store.ReadBytes(key.name);
      return bytes ? FormatHexBytes(*bytes) : std::string();
    }
  }
  return {};
}

int Write(SettingsStore& store, const SettingKey& key, const std::string& value) {
  bool ok = false;
  switch (key.kind) {
    case ValueKind::Integer: {
      std::int32_t number = 0;
      bool negativeRefused = key.name == keys::kInterval && !value.empty() && value[0] == '-';
      if (!ParseInteger(value, number) || negativeRefused) {
        std::cerr << "tarvelle-cli: " << key.name << " takes a whole number"
                  << (key.name == keys::kInterval ? " of 0 or more" : "") << ", not \"" << value
                  << "\"\n";
        return kExitUsage;
      }
      ok = store.WriteInt(key.name, number);
      break;
    }
    case ValueKind::Text:
      ok = store.WriteText(key.name, value);
      break;
    case ValueKind::Bytes: {
      Bytes bytes;
      if (!ParseHexBytes(value, bytes)) {
        std::cerr << "tarvelle-cli: " << key.name
                  << " takes bytes as two-digit hex numbers separated by commas (01,00)\n";
        return kExitUsage;
      }
      ok = store.WriteBytes(key.name, bytes);
      break;
    }
  }
  if (!ok) {
    std::cerr << "tarvelle-cli: cannot write " << store.Path() << ": " << std::strerror(errno)
              << "\n";
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace

int RunConfigCommand(SettingsStore& store, const Args& args) {
  if (args.empty()) {
    for (const SettingKey& key : AllSettingKeys()) {
      std::printf("%-16s %-8s %s\n", std::string(key.name).c_str(), KindName(key.kind),
                  ValueText(store, key).c_str());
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
  return Write(store, *key, args[1]);
}

}  // namespace tarvelle::cli
