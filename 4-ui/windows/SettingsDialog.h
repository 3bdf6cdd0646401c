#pragma once
// SettingsDialog: the settings dialog (template 130). It holds plain copies of the values and never
// touches the settings file: the caller preloads the members, runs it, and after OK reads them
// back. OK closes only when every box could be read: Interval and Port must hold an integer
// (surrounding spaces allowed), Interval one of 0 or more; otherwise the user is told, the focus
// goes to that box and the dialog stays open. Which fields are editable follows the method radios
// and the SMTP authentication box; the online-service box is always editable.
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>

#include "1-core/AppSettings.h"
#include "4-ui/TemplateDialog.h"

namespace tarvelle {

class LinkLabel;

inline constexpr int kSettingsTemplate = 130;
inline constexpr char kIntegerRequired[] = "請輸入整數。";

// Control ids of template 130.
namespace settings_ids {
inline constexpr int kLaunchOnStartup = 1034;
inline constexpr int kStartInTray = 1035;
inline constexpr int kAutoExit = 1018;
inline constexpr int kInterval = 1019;
inline constexpr int kMethodLocal = 1014;
inline constexpr int kMethodRouteTrace = 1027;
inline constexpr int kMethodWebPage = 1013;
inline constexpr int kTraceHostLabel = 1025;
inline constexpr int kTraceHost = 1024;
inline constexpr int kWebsiteLabel = 1036;
inline constexpr int kWebsite = 1026;
inline constexpr int kProxyLabel = 1037;
inline constexpr int kProxy = 1030;
inline constexpr int kPort = 1010;
inline constexpr int kUsernameLabel = 1038;
inline constexpr int kUsername = 1011;
inline constexpr int kPasswordLabel = 1039;
inline constexpr int kPassword = 1012;
inline constexpr int kSmtp = 1045;
inline constexpr int kAuthLogin = 1046;
inline constexpr int kAuthUser = 1047;
inline constexpr int kAuthPwd = 1048;
inline constexpr int kAuthUserLabel = 1049;
inline constexpr int kAuthPwdLabel = 1050;
inline constexpr int kUpdateOnline = 1056;
inline constexpr int kUpdateMail = 1057;
inline constexpr int kUpdateMailLabel = 1058;
inline constexpr int kLookupLink = 1059;
}  // namespace settings_ids

class SettingsDialog final : public TemplateDialog {
  Q_OBJECT
 public:
  // Members start at the dialog's own defaults: the default trace host, every other text empty,
  // every number and flag 0.
  explicit SettingsDialog(QWidget* parent = nullptr);

  // In the order they are exchanged with the controls (the link label comes first).
  LinkLabel* m_link = nullptr;
  int m_bStartInTray = 0;
  int m_bLaunchOnStartup = 0;
  int m_nInterval = 0;
  int m_bAutoExit = 0;
  std::string m_strTraceHost;
  std::string m_strPassword;
  int m_nPort = 0;
  std::string m_strProxy;
  std::string m_strUsername;
  std::string m_strWebsite;
  int m_nMethod = 0;  // radio position; -1 when no radio is checked
  int m_bAuthLogin = 0;
  std::string m_strSmtp;
  std::string m_strAuthPwd;
  std::string m_strAuthUser;
  int m_bUpdateOnline = 0;
  std::string m_strUpdateMail;

  // Copies the seventeen values the dialog edits from `settings`, or back into it.
  void Preload(const AppSettings& settings);
  void CopyTo(AppSettings& settings) const;

  // Tells the user a box must hold an integer; a message box over the dialog unless replaced.
  std::function<void(const QString&)> showMessage;

  // Puts the members into the controls, or reads the controls back in exchange order. Reading
  // stops at the first box that cannot be read: false, the user told, the focus on that box.
  bool DoDataExchange(bool toControls);

  // What showing the dialog does first: the members into the controls, the enabling rules, the
  // focus on the first tab stop. exec() runs it.
  void OnInitDialog();
  // Every enabling rule: the route-trace fields, the web-page fields, then authentication.
  void OnMethodRadio();
  // The SMTP login fields follow the authentication box.
  void OnSmtpAuthCheck();

  int exec() override;
  void accept() override;

 private:
  void EnableWhenChecked(int button, std::initializer_list<int> controls);
};

}  // namespace tarvelle
