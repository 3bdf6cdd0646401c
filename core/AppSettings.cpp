/*
 * Copies stored settings into AppSettings fields and back, and turns the stored detection method
 * number into an enum. Load reads each field by its key from a SettingsStore. Save writes a part
 * of the fields back. The hop count, ping time-out, current addresses and IPv6 switch are read
 * here but not written.
 */
#include "core/AppSettings.h"

#include "core/SettingsStore.h"

namespace tarvelle {

// For example, a stored 1 gives RouteTrace and 2 gives WebPage. Any other number, including 0 and
// negative numbers, gives Local.
DetectMethod ToDetectMethod(std::int32_t stored) {
  switch (stored) {
    case 1:
      return DetectMethod::RouteTrace;
    case 2:
      return DetectMethod::WebPage;
    default:
      return DetectMethod::Local;
  }
}

void AppSettings::Load(const SettingsStore& s) {
  using namespace keys;
  // Each field is assigned outright from the store, so nothing set on this object before Load
  // survives it.
  StartInTray = s.ReadInt(kStartInTray);
  LaunchOnStartup = s.ReadInt(kLaunchOnStartup);
  Interval = s.ReadInt(kInterval);
  Method = s.ReadInt(kMethod);
  TraceHost = s.ReadText(kTraceHost);
  MaximumHops = s.ReadInt(kMaximumHops);
  PingTimeout = s.ReadInt(kPingTimeout);
  Website = s.ReadText(kWebsite);
  Proxy = s.ReadText(kProxy);
  Port = s.ReadInt(kPort);
  Username = s.ReadText(kUsername);
  Password = s.ReadText(kPassword);
  SMTP = s.ReadText(kSmtp);
  AUTHLOGIN = s.ReadInt(kAuthLogin);
  AUTHUSER = s.ReadText(kAuthUser);
  AUTHPWD = s.ReadText(kAuthPwd);
  UPDATEMAIL = s.ReadText(kUpdateMail);
  UPDATEONLINE = s.ReadInt(kUpdateOnline);
  AutoExit = s.ReadInt(kAutoExit);
  CurrentAddress = s.ReadText(kCurrentAddress);
  IPv6 = s.ReadInt(kIpv6);
  CurrentAddress6 = s.ReadText(kCurrentAddress6);
}

void AppSettings::Save(SettingsStore& s) const {
  using namespace keys;
  // Writes go through the store one key at a time, in an order that differs from Load's.
  s.WriteInt(kStartInTray, StartInTray);
  s.WriteInt(kLaunchOnStartup, LaunchOnStartup);
  s.WriteInt(kInterval, Interval);
  s.WriteInt(kAutoExit, AutoExit);
  s.WriteInt(kMethod, Method);
  s.WriteText(kTraceHost, TraceHost);
  s.WriteText(kWebsite, Website);
  s.WriteText(kProxy, Proxy);
  s.WriteInt(kPort, Port);
  s.WriteText(kUsername, Username);
  s.WriteText(kPassword, Password);
  s.WriteText(kSmtp, SMTP);
  s.WriteInt(kAuthLogin, AUTHLOGIN);
  s.WriteText(kAuthUser, AUTHUSER);
  s.WriteText(kAuthPwd, AUTHPWD);
  s.WriteText(kUpdateMail, UPDATEMAIL);
  s.WriteInt(kUpdateOnline, UPDATEONLINE);
}

}  // namespace tarvelle
