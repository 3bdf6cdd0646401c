#pragma once
// MailGroupDialog: the mail group editor (template 135). It only collects text: the caller fills
// the fields, runs it, and after OK reads them back; the name clash and the recorded server are the
// group list's business. Multi-line boxes show lines and hand back CR LF line breaks, the form a
// stored body has, so a body typed here is stored byte for byte like the default one.
#include <string>

#include "4-ui/TemplateDialog.h"

namespace tarvelle {

inline constexpr int kMailGroupTemplate = 135;
inline constexpr char kEditGroupCaption[] = "編輯郵件群組";

class MailGroupDialog final : public TemplateDialog {
  Q_OBJECT
 public:
  // Fields start as a new group's: the default subject and body (with the IPv6 line when
  // `watchIpv6`, as "IPv6" says), every other text empty.
  explicit MailGroupDialog(QWidget* parent = nullptr, bool watchIpv6 = false);

  // The caption when not empty; the template's "新增郵件帳號" otherwise.
  std::string title;
  std::string body;
  std::string sender;
  std::string server;  // carried through the hidden box
  std::string subject;
  std::string recipients;
  std::string name;

  // Puts the fields into the boxes (`toControls`) or takes the boxes' texts into the fields.
  void DoDataExchange(bool toControls);

  int exec() override;
  void accept() override;
};

// Line breaks as a box shows them (LF) and as they are stored (CR LF).
QString ToBoxText(const std::string& stored);
std::string FromBoxText(const QString& shown);

}  // namespace tarvelle
