#pragma once
// DdnsTargetDialog: the editor of one dynamic-DNS target (template 151): name, service (a list of
// the services), server, host names, login, the secret (masked), zone, TTL and signing algorithm.
// It only collects text; the rules are the targets' own. The boxes a service does not take (its
// row says) are greyed while it is chosen, and what they hold is not sent. Editing, the name is
// fixed and an empty secret box keeps the stored secret. An empty TTL box is the service's default.
#include <cstdint>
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
  std::string zone;
  std::int64_t ttl = 0;   // 0: the service's default; -1: the box held no number
  std::string algorithm;  // empty: hmac-sha256

  // Puts the fields into the boxes, or takes the boxes' texts into the fields (without the spaces
  // around them, but for the secret).
  void ShowValues();
  void TakeValues();

  int exec() override;
  void accept() override;

 private:
  // Greys the boxes the chosen service does not take.
  void ShowServiceFields();
};

}  // namespace tarvelle
