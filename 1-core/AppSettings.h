#pragma once
// The in-memory copy of the settings, one field per key, owned by the main window (or by the CLI's
// session). "Email" lives in the mail-group collection and "Version" with the application.
#include <cstdint>
#include <string>

#include "1-core/SettingsKeys.h"
#include "1-core/SettingsStore.h"

namespace tarvelle {

struct AppSettings {
  std::int32_t StartInTray = 0;
  std::int32_t LaunchOnStartup = 0;
  std::int32_t Interval = defaults::kInterval;
  std::int32_t Method = defaults::kMethod;
  std::string TraceHost{defaults::kTraceHost};
  std::int32_t MaximumHops = defaults::kMaximumHops;
  std::int32_t PingTimeout = defaults::kPingTimeout;
  std::string Website{defaults::kWebsite};
  std::string Proxy;
  std::int32_t Port = 0;
  std::string Username;
  std::string Password;
  std::string SMTP;
  std::int32_t AUTHLOGIN = 0;
  std::string AUTHUSER;
  std::string AUTHPWD;
  std::string UPDATEMAIL{defaults::kUpdateMail};
  std::int32_t UPDATEONLINE = 0;
  std::int32_t AutoExit = 0;
  std::string CurrentAddress;
  std::int32_t IPv6 = 0;
  std::string CurrentAddress6;

  // Reads every field in the window's load order: "StartInTray" ... "UPDATEONLINE", then
  // "AutoExit", "CurrentAddress", "IPv6" and "CurrentAddress6".
  void Load(const SettingsStore& store);

  // Writes the seventeen values that the settings dialog confirms, in its save order, whether
  // changed or not, in one change of the file. "MaximumHops", "PingTimeout", "CurrentAddress",
  // "IPv6" and "CurrentAddress6" are not touched.
  SettingsWriteResult Save(SettingsStore& store) const;

  bool operator==(const AppSettings&) const = default;
};

}  // namespace tarvelle
