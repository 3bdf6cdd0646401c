#include "4-ui/windows/SettingsDialog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdint>

#include "1-core/IntegerText.h"
#include "2-notify/OnlinePublisher.h"
#include "4-ui/HelpAndAbout.h"
#include "4-ui/LinkLabel.h"

namespace tarvelle {
namespace {

using namespace settings_ids;

constexpr int kMethodRadios[] = {kMethodLocal, kMethodRouteTrace, kMethodWebPage};

enum class Kind { Check, Integer, Count, Text, Radio };

// One member and its control. Count is an integer box that also refuses negative numbers.
struct Field {
  int id;
  Kind kind;
  int* number = nullptr;
  std::string* text = nullptr;
};

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent)
    : TemplateDialog(kSettingsTemplate, parent), m_strTraceHost(defaults::kTraceHost) {
  showMessage = [this](const QString& text) { ShowMessageBox(this, text); };
  m_link = ControlAs<LinkLabel>(kLookupLink);
  if (m_link != nullptr) {
    QString site =
        QString::fromUtf8(kPublishingService.data(), static_cast<int>(kPublishingService.size()));
    m_link->SetTarget(site + QStringLiteral("/"));
  }
  for (int id : kMethodRadios) {
    if (auto* radio = ControlAs<QRadioButton>(id))
      connect(radio, &QRadioButton::toggled, this, &SettingsDialog::OnMethodRadio);
  }
  // No rule follows the online-service box: its account box stays editable either way.
  if (auto* auth = ControlAs<QAbstractButton>(kAuthLogin))
    connect(auth, &QAbstractButton::toggled, this, &SettingsDialog::OnSmtpAuthCheck);
}

void SettingsDialog::Preload(const AppSettings& s) {
  m_bStartInTray = s.StartInTray;
  m_bLaunchOnStartup = s.LaunchOnStartup;
  m_nInterval = s.Interval;
  m_bAutoExit = s.AutoExit;
  m_strTraceHost = s.TraceHost;
  m_strPassword = s.Password;
  m_nPort = s.Port;
  m_strProxy = s.Proxy;
  m_strUsername = s.Username;
  m_strWebsite = s.Website;
  m_nMethod = s.Method;
  m_bAuthLogin = s.AUTHLOGIN;
  m_strSmtp = s.SMTP;
  m_strAuthPwd = s.AUTHPWD;
  m_strAuthUser = s.AUTHUSER;
  m_bUpdateOnline = s.UPDATEONLINE;
  m_strUpdateMail = s.UPDATEMAIL;
}

void SettingsDialog::CopyTo(AppSettings& s) const {
  s.StartInTray = m_bStartInTray;
  s.LaunchOnStartup = m_bLaunchOnStartup;
  s.Interval = m_nInterval;
  s.Method = m_nMethod;
  s.AutoExit = m_bAutoExit;
  s.TraceHost = m_strTraceHost;
  s.Website = m_strWebsite;
  s.Proxy = m_strProxy;
  s.Port = m_nPort;
  s.Username = m_strUsername;
  s.Password = m_strPassword;
  s.SMTP = m_strSmtp;
  s.AUTHLOGIN = m_bAuthLogin;
  s.AUTHUSER = m_strAuthUser;
  s.AUTHPWD = m_strAuthPwd;
  s.UPDATEMAIL = m_strUpdateMail;
  s.UPDATEONLINE = m_bUpdateOnline;
}

bool SettingsDialog::DoDataExchange(bool toControls) {
  // The exchange order; the link label was bound at construction.
  const Field fields[] = {
      {kStartInTray, Kind::Check, &m_bStartInTray},
      {kLaunchOnStartup, Kind::Check, &m_bLaunchOnStartup},
      {kInterval, Kind::Count, &m_nInterval},
      {kAutoExit, Kind::Check, &m_bAutoExit},
      {kTraceHost, Kind::Text, nullptr, &m_strTraceHost},
      {kPassword, Kind::Text, nullptr, &m_strPassword},
      {kPort, Kind::Integer, &m_nPort},
      {kProxy, Kind::Text, nullptr, &m_strProxy},
      {kUsername, Kind::Text, nullptr, &m_strUsername},
      {kWebsite, Kind::Text, nullptr, &m_strWebsite},
      {kMethodLocal, Kind::Radio, &m_nMethod},
      {kAuthLogin, Kind::Check, &m_bAuthLogin},
      {kSmtp, Kind::Text, nullptr, &m_strSmtp},
      {kAuthPwd, Kind::Text, nullptr, &m_strAuthPwd},
      {kAuthUser, Kind::Text, nullptr, &m_strAuthUser},
      {kUpdateOnline, Kind::Check, &m_bUpdateOnline},
      {kUpdateMail, Kind::Text, nullptr, &m_strUpdateMail},
  };
  for (const Field& field : fields) {
    switch (field.kind) {
      case Kind::Check:
        if (auto* box = ControlAs<QAbstractButton>(field.id)) {
          if (toControls)
            box->setChecked(*field.number != 0);
          else
            *field.number = box->isChecked() ? 1 : 0;
        }
        break;
      case Kind::Radio:
        if (toControls) {
          // A value that names no radio leaves all three clear, which an exclusive group would
          // not allow.
          for (int position = 0; position < 3; ++position) {
            if (auto* radio = ControlAs<QRadioButton>(kMethodRadios[position])) {
              radio->setAutoExclusive(false);
              radio->setChecked(position == *field.number);
              radio->setAutoExclusive(true);
            }
          }
        } else {
          *field.number = -1;
          for (int position = 0; position < 3; ++position) {
            auto* radio = ControlAs<QRadioButton>(kMethodRadios[position]);
            if (radio != nullptr && radio->isChecked())
              *field.number = position;
          }
        }
        break;
      case Kind::Text:
        if (auto* line = ControlAs<QLineEdit>(field.id)) {
          if (toControls) {
            line->setText(QString::fromStdString(*field.text));
            line->setCursorPosition(0);
          } else {
            *field.text = line->text().toStdString();
          }
        }
        break;
      case Kind::Integer:
      case Kind::Count:
        if (auto* line = ControlAs<QLineEdit>(field.id)) {
          if (toControls) {
            line->setText(QString::number(*field.number));
            line->setCursorPosition(0);
            break;
          }
          // Spaces around the number are allowed; what is left is read as tarvelle-cli reads it.
          std::int32_t value = 0;
          if (!ParseInteger(line->text().trimmed().toStdString(), value) ||
              (field.kind == Kind::Count && value < 0)) {
            showMessage(QString::fromUtf8(kIntegerRequired));
            line->setFocus(Qt::OtherFocusReason);
            line->selectAll();
            return false;
          }
          *field.number = value;
        }
        break;
    }
  }
  return true;
}

void SettingsDialog::EnableWhenChecked(int button, std::initializer_list<int> controls) {
  auto* source = ControlAs<QAbstractButton>(button);
  bool enabled = source != nullptr && source->isChecked();
  for (int id : controls) {
    if (QWidget* control = Control(id))
      control->setEnabled(enabled);
  }
}

void SettingsDialog::OnMethodRadio() {
  EnableWhenChecked(kMethodRouteTrace, {kTraceHostLabel, kTraceHost});
  EnableWhenChecked(kMethodWebPage, {kWebsite, kUsername, kPassword, kProxy, kPort, kWebsiteLabel,
                                     kProxyLabel, kUsernameLabel, kPasswordLabel});
  OnSmtpAuthCheck();
}

void SettingsDialog::OnSmtpAuthCheck() {
  EnableWhenChecked(kAuthLogin, {kAuthUser, kAuthPwd, kAuthUserLabel, kAuthPwdLabel});
}

void SettingsDialog::OnInitDialog() {
  DoDataExchange(true);
  OnMethodRadio();
  if (QWidget* first = Control(kLaunchOnStartup))
    first->setFocus(Qt::TabFocusReason);
}

int SettingsDialog::exec() {
  OnInitDialog();
  return TemplateDialog::exec();
}

void SettingsDialog::accept() {
  if (DoDataExchange(false))
    TemplateDialog::accept();
}

}  // namespace tarvelle
