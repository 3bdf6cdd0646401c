#pragma once
// SettingsDialog: the settings dialog (template 130). It holds a plain copy of the settings and
// never touches the settings file: the caller fills `settings`, runs it, and after OK takes back
// the keys of Keys(). Each control is bound to its key in one row (SettingsDialog.cpp), so a new
// key in the dialog is a row there and a control in the template. OK closes only when every
// integer box holds an integer (surrounding spaces allowed) that the key table accepts (Interval:
// 0 or more); otherwise the user is told, the focus goes to that box and the dialog stays open.
// Which fields are editable follows the method radios and the SMTP authentication box; the
// online-service box is always editable.
#include <QString>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>

#include "1-core/AppSettings.h"
#include "4-ui/TemplateDialog.h"

namespace tarvelle {

class LinkLabel;

inline constexpr char kIntegerRequired[] = "請輸入整數。";

class SettingsDialog final : public TemplateDialog {
  Q_OBJECT
 public:
  // Shown before it is given values, every box is empty or 0 and no flag is set, except the trace
  // host, which has its default.
  explicit SettingsDialog(QWidget* parent = nullptr);

  // The keys the dialog edits, in the order OK stores them.
  static std::span<const std::string_view> Keys();

  // Only the fields of Keys() are shown and taken back. "Method" is the radio's position: -1
  // when none is checked.
  AppSettings settings;

  // The label that opens the online service's page.
  LinkLabel* Link() const { return link_; }

  // Tells the user a box must hold an integer; a message box over the dialog unless replaced.
  std::function<void(const QString&)> showMessage;

  // Puts `settings` into the controls.
  void ShowValues();
  // Takes the controls back into `settings`, in the order of Keys(). Stops at the first box that
  // cannot be read: false, the user told, the focus on that box.
  bool TakeValues();

  // What showing the dialog does first: the values into the controls, the enabling rules, the
  // focus on the first tab stop. exec() runs it.
  void PrepareToShow();

  int exec() override;
  void accept() override;

 private:
  // Every enabling rule: the route-trace fields, the web-page fields, then the login fields.
  void EnableMethodFields();
  // The SMTP login fields follow the authentication box.
  void EnableLoginFields();
  void EnableWhenChecked(int button, std::initializer_list<int> controls);

  LinkLabel* link_ = nullptr;
};

}  // namespace tarvelle
