#include "1-core/AppSettings.h"

#include "1-core/SettingsStore.h"

namespace tarvelle {

void AppSettings::Load(const SettingsStore& s) {
  using namespace keys;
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

SettingsWriteResult AppSettings::Save(SettingsStore& s) const {
  using namespace keys;
  // One change of the file: another copy never reads half of a confirmed dialog.
  return s.Update([this](SettingsDocument& doc) {
    doc.Set(kStartInTray, StartInTray);
    doc.Set(kLaunchOnStartup, LaunchOnStartup);
    doc.Set(kInterval, Interval);
    doc.Set(kAutoExit, AutoExit);
    doc.Set(kMethod, Method);
    doc.Set(kTraceHost, TraceHost);
    doc.Set(kWebsite, Website);
    doc.Set(kProxy, Proxy);
    doc.Set(kPort, Port);
    doc.Set(kUsername, Username);
    doc.Set(kPassword, Password);
    doc.Set(kSmtp, SMTP);
    doc.Set(kAuthLogin, AUTHLOGIN);
    doc.Set(kAuthUser, AUTHUSER);
    doc.Set(kAuthPwd, AUTHPWD);
    doc.Set(kUpdateMail, UPDATEMAIL);
    doc.Set(kUpdateOnline, UPDATEONLINE);
    return true;
  });
}

}  // namespace tarvelle
