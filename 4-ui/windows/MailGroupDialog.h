#pragma once
// MailGroupDialog: the mail group editor (template 135). It only collects text: the caller fills
// `group`, runs it, and after OK reads it back; the name clash and the recorded server are the
// group list's business. Multi-line boxes show lines and hand back CR LF line breaks, the form a
// stored body has, so a body typed here is stored byte for byte like the default one.
#include <string>

#include "1-core/MailGroup.h"
#include "4-ui/TemplateDialog.h"

namespace tarvelle {

inline constexpr char kEditGroupCaption[] = "編輯郵件群組";

class MailGroupDialog final : public TemplateDialog {
  Q_OBJECT
 public:
  // The group starts as a new one: the default subject and body (with the IPv6 line when
  // `watchIpv6`, as "IPv6" says), every other text empty.
  explicit MailGroupDialog(QWidget* parent = nullptr, bool watchIpv6 = false);

  // The caption when not empty; the template's "新增郵件帳號" otherwise.
  std::string title;
  // Every text but `enabled`, which the dialog does not show; `smtpServer` is carried through a
  // hidden box.
  MailGroup group;

  // Puts the group into the boxes, or takes the boxes' texts into it.
  void ShowValues();
  void TakeValues();

  int exec() override;
  void accept() override;
};

}  // namespace tarvelle
