#include "4-ui/windows/MailGroupDialog.h"

#include "2-notify/MessageComposition.h"
#include "4-ui/FieldExchange.h"
#include "4-ui/ids/MailGroupDialogIds.h"

namespace tarvelle {
namespace {

using namespace mail_group_dialog_ids;

struct TextRow {
  int id;
  std::string MailGroup::*text;
};

// In the order they are exchanged.
constexpr TextRow kRows[] = {
    {kBody, &MailGroup::body},
    {kSender, &MailGroup::sender},
    {kServer, &MailGroup::smtpServer},
    {kSubject, &MailGroup::subject},
    {kRecipients, &MailGroup::recipients},
    {kName, &MailGroup::name},
};

}  // namespace

MailGroupDialog::MailGroupDialog(QWidget* parent, bool watchIpv6)
    : TemplateDialog(kTemplate, parent) {
  group.body = NewGroupBody(watchIpv6);
  group.subject = kNewGroupSubject;
}

void MailGroupDialog::ShowValues() {
  for (const TextRow& row : kRows)
    ShowText(Control(row.id), group.*row.text);
}

void MailGroupDialog::TakeValues() {
  for (const TextRow& row : kRows)
    TakeText(Control(row.id), group.*row.text);
}

int MailGroupDialog::exec() {
  ShowValues();
  if (!title.empty())
    setWindowTitle(QString::fromStdString(title));
  if (QWidget* first = Control(kName))
    first->setFocus();
  return TemplateDialog::exec();
}

void MailGroupDialog::accept() {
  TakeValues();
  TemplateDialog::accept();
}

}  // namespace tarvelle
