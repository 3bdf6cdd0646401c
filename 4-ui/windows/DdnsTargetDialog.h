#pragma once
// DdnsTargetDialog: the editor of one dynamic-DNS target (template 151): name, service (a list of
// the services), server, host names, login and the secret, masked. It only collects text; the
// rules are the targets' own. Editing, the name is fixed and an empty secret box keeps the stored
// secret.
#include <optional>
#include <string>

#include "4-ui/TemplateDialog.h"

namespace tarvelle {

class DdnsTargetDialog final : public TemplateDialog {
  Q_OBJECT
 public:
  explicit DdnsTargetDialog(QWidget* parent = nullptr);

  bool editing = false;
  std::string name;
  std::string service = "dyndns2";
  std::string server;
  std::string hosts;  // "a.example.org,b.example.org"
  std::string user;
  std::optional<std::string> secret;  // none: keep the stored one (editing, box left empty)

  // Puts the fields into the boxes, or takes the boxes' texts into the fields (without the spaces
  // around them, but for the secret).
  void ShowValues();
  void TakeValues();

  int exec() override;
  void accept() override;
};

}  // namespace tarvelle
