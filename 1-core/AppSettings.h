#pragma once
// The in-memory copy of the settings, one field per key. The Engine (3-engine) owns the one both
// front ends use: it loads it again before every check, and the settings dialog's OK saves into
// it. "Email" lives in the mail-group collection and "Version" with the application. Each field
// is bound to its key by the key's row in the key table (1-core/SettingsKeys.cpp), which also
// holds its name, kind, default and bounds: a new key is that row and a field here.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "1-core/SettingsKeys.h"
#include "1-core/SettingsStore.h"

namespace tarvelle {

struct AppSettings {
  // Every field at its key's default.
  AppSettings();

  // One field per key, named after it ("authPassword" holds "AUTHPWD").
  std::int32_t startInTray;
  std::int32_t launchOnStartup;
  std::int32_t interval;
  std::int32_t method;
  std::string traceHost;
  std::int32_t maximumHops;
  std::int32_t pingTimeout;
  std::string website;
  std::string stunServer;
  std::int32_t confirmAddress;
  std::string proxy;
  std::int32_t port;
  std::string username;
  std::string password;
  std::string smtp;
  std::int32_t authLogin;
  std::string authUser;
  std::string authPassword;
  std::string updateMail;
  std::int32_t updateOnline;
  std::int32_t autoExit;
  std::string currentAddress;
  std::int32_t ipv6;
  std::string currentAddress6;
  std::string mailRetry;
  std::int32_t notifications;

  // The field of a key, by its name as the key table spells it; null when the key has no field
  // of that kind here.
  std::int32_t* IntegerField(std::string_view key);
  const std::int32_t* IntegerField(std::string_view key) const;
  std::string* TextField(std::string_view key);
  const std::string* TextField(std::string_view key) const;

  // Reads every field, in the order they are declared.
  void Load(const SettingsStore& store);

  // Takes the fields of `keys` from `other`, leaving the rest as they are.
  void CopyFrom(const AppSettings& other, std::span<const std::string_view> keys);

  // Writes the fields of `keys` in that order, whether changed or not, in one change of the file;
  // no other key is touched. The settings dialog's OK writes the keys it edits this way.
  SettingsWriteResult Save(SettingsStore& store, std::span<const std::string_view> keys) const;

  bool operator==(const AppSettings&) const = default;
};

}  // namespace tarvelle
