#include "4-ui/windows/SettingsDialog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <array>
#include <cstdint>
#include <string>

#include "1-core/IntegerText.h"
#include "1-core/SettingsKeys.h"
#include "2-detect/AddressMethodTable.h"
#include "2-notify/OnlinePublisher.h"
#include "4-ui/FieldExchange.h"
#include "4-ui/HelpAndAbout.h"
#include "4-ui/LinkLabel.h"
#include "4-ui/ids/SettingsDialogIds.h"

namespace tarvelle {
namespace {

using namespace settings_dialog_ids;

// One radio per detection method, named as the method table names it; the checked radio's
// method number is what "Method" stores.
struct MethodRadio {
  std::string_view method;
  int id;
};
constexpr MethodRadio kMethodRadios[] = {
    {.method = "local", .id = kMethodLocal},
    {.method = "route-trace", .id = kMethodRouteTrace},
    {.method = "web-page", .id = kMethodWebPage},
    {.method = "stun", .id = kMethodStun},
};

// The number "Method" stores for the method a radio stands for; -1 for a name the table lacks.
std::int32_t MethodNumber(const MethodRadio& radio) {
  for (const MethodRow& row : AllAddressMethods()) {
    if (row.name == radio.method)
      return row.id;
  }
  return -1;
}

// How a control shows its key's value.
enum class ValueControl {
  CheckBox,      // 1 checked, 0 not
  TextBox,       // the text as it is
  IntegerBox,    // the number; OK needs one the key table accepts
  MethodRadios,  // kMethodRadios; `id` is the first of them
};

struct ControlRow {
  std::string_view key;
  int id;
  ValueControl control;
};

// One row a key, in the order OK takes and stores them.
constexpr ControlRow kRows[] = {
    {.key = keys::kStartInTray, .id = kStartInTray, .control = ValueControl::CheckBox},
    {.key = keys::kLaunchOnStartup, .id = kLaunchOnStartup, .control = ValueControl::CheckBox},
    {.key = keys::kInterval, .id = kInterval, .control = ValueControl::IntegerBox},
    {.key = keys::kAutoExit, .id = kAutoExit, .control = ValueControl::CheckBox},
    {.key = keys::kNotifications, .id = kNotifications, .control = ValueControl::CheckBox},
    {.key = keys::kMethod, .id = kMethodLocal, .control = ValueControl::MethodRadios},
    {.key = keys::kTraceHost, .id = kTraceHost, .control = ValueControl::TextBox},
    {.key = keys::kWebsite, .id = kWebsite, .control = ValueControl::TextBox},
    {.key = keys::kProxy, .id = kProxy, .control = ValueControl::TextBox},
    {.key = keys::kPort, .id = kPort, .control = ValueControl::IntegerBox},
    {.key = keys::kUsername, .id = kUsername, .control = ValueControl::TextBox},
    {.key = keys::kPassword, .id = kPassword, .control = ValueControl::TextBox},
    {.key = keys::kStunServer, .id = kStunServer, .control = ValueControl::TextBox},
    {.key = keys::kConfirmAddress, .id = kConfirmAddress, .control = ValueControl::CheckBox},
    {.key = keys::kSmtp, .id = kSmtp, .control = ValueControl::TextBox},
    {.key = keys::kAuthLogin, .id = kAuthLogin, .control = ValueControl::CheckBox},
    {.key = keys::kAuthUser, .id = kAuthUser, .control = ValueControl::TextBox},
    {.key = keys::kAuthPwd, .id = kAuthPwd, .control = ValueControl::TextBox},
    {.key = keys::kUpdateMail, .id = kUpdateMail, .control = ValueControl::TextBox},
    {.key = keys::kUpdateOnline, .id = kUpdateOnline, .control = ValueControl::CheckBox},
};

constexpr auto kKeys = [] {
  std::array<std::string_view, std::size(kRows)> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i)
    keys[i] = kRows[i].key;
  return keys;
}();

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : TemplateDialog(kTemplate, parent) {
  for (std::string_view key : kKeys) {
    if (std::int32_t* number = settings.IntegerField(key))
      *number = 0;
    else if (key != keys::kTraceHost)
      settings.TextField(key)->clear();
  }
  showMessage = [this](const QString& text) { ShowMessageBox(this, text); };
  link_ = ControlAs<LinkLabel>(kLookupLink);
  if (link_ != nullptr) {
    QString site =
        QString::fromUtf8(kPublishingService.data(), static_cast<int>(kPublishingService.size()));
    link_->SetTarget(site + QStringLiteral("/"));
  }
  for (const MethodRadio& method : kMethodRadios) {
    if (auto* radio = ControlAs<QRadioButton>(method.id))
      connect(radio, &QRadioButton::toggled, this, &SettingsDialog::EnableMethodFields);
  }
  // No rule follows the online-service box: its account box stays editable either way.
  if (auto* auth = ControlAs<QAbstractButton>(kAuthLogin))
    connect(auth, &QAbstractButton::toggled, this, &SettingsDialog::EnableLoginFields);
}

std::span<const std::string_view> SettingsDialog::Keys() {
  return kKeys;
}

void SettingsDialog::ShowValues() {
  for (const ControlRow& row : kRows) {
    switch (row.control) {
      case ValueControl::CheckBox:
        ShowChecked(Control(row.id), *settings.IntegerField(row.key));
        break;
      case ValueControl::TextBox:
        ShowText(Control(row.id), *settings.TextField(row.key));
        break;
      case ValueControl::IntegerBox:
        ShowText(Control(row.id), std::to_string(*settings.IntegerField(row.key)));
        break;
      case ValueControl::MethodRadios: {
        // A value that names no radio leaves every radio clear, which an exclusive group would not
        // allow.
        const std::int32_t checked = *settings.IntegerField(row.key);
        for (const MethodRadio& method : kMethodRadios) {
          if (auto* radio = ControlAs<QRadioButton>(method.id)) {
            radio->setAutoExclusive(false);
            radio->setChecked(MethodNumber(method) == checked);
            radio->setAutoExclusive(true);
          }
        }
        break;
      }
    }
  }
}

bool SettingsDialog::TakeValues() {
  for (const ControlRow& row : kRows) {
    switch (row.control) {
      case ValueControl::CheckBox:
        TakeChecked(Control(row.id), *settings.IntegerField(row.key));
        break;
      case ValueControl::TextBox:
        TakeText(Control(row.id), *settings.TextField(row.key));
        break;
      case ValueControl::IntegerBox: {
        auto* box = ControlAs<QLineEdit>(row.id);
        if (box == nullptr)
          break;
        // Spaces around the number are allowed; what is left is read as tarvelle-cli reads it.
        std::string typed;
        TakeText(box, typed, Spaces::Trim);
        std::int32_t value = 0;
        if (!ParseInteger(typed, value) || !FindSettingKey(row.key)->Accepts(value)) {
          showMessage(QString::fromUtf8(kIntegerRequired));
          box->setFocus(Qt::OtherFocusReason);
          box->selectAll();
          return false;
        }
        *settings.IntegerField(row.key) = value;
        break;
      }
      case ValueControl::MethodRadios: {
        std::int32_t& checked = *settings.IntegerField(row.key);
        checked = -1;
        for (const MethodRadio& method : kMethodRadios) {
          auto* radio = ControlAs<QRadioButton>(method.id);
          if (radio != nullptr && radio->isChecked())
            checked = MethodNumber(method);
        }
        break;
      }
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

void SettingsDialog::EnableMethodFields() {
  EnableWhenChecked(kMethodRouteTrace, {kTraceHostLabel, kTraceHost});
  EnableWhenChecked(kMethodWebPage, {kWebsite, kUsername, kPassword, kProxy, kPort, kWebsiteLabel,
                                     kProxyLabel, kUsernameLabel, kPasswordLabel});
  EnableWhenChecked(kMethodStun, {kStunServerLabel, kStunServer});
  EnableLoginFields();
}

void SettingsDialog::EnableLoginFields() {
  EnableWhenChecked(kAuthLogin, {kAuthUser, kAuthPwd, kAuthUserLabel, kAuthPwdLabel});
}

void SettingsDialog::PrepareToShow() {
  ShowValues();
  EnableMethodFields();
  if (QWidget* first = Control(kLaunchOnStartup))
    first->setFocus(Qt::TabFocusReason);
}

int SettingsDialog::exec() {
  PrepareToShow();
  return TemplateDialog::exec();
}

void SettingsDialog::accept() {
  if (TakeValues())
    TemplateDialog::accept();
}

}  // namespace tarvelle
