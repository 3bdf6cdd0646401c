#include "4-ui/windows/MailGroupDialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "2-notify/MessageComposition.h"

namespace tarvelle {
namespace {

constexpr int kIdName = 1058;
constexpr int kIdServer = 1006;
constexpr int kIdSender = 1007;
constexpr int kIdRecipients = 1008;
constexpr int kIdSubject = 1010;
constexpr int kIdBody = 1011;

}  // namespace

QString ToBoxText(const std::string& stored) {
  QString text = QString::fromStdString(stored);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

std::string FromBoxText(const QString& shown) {
  QString text = shown;
  text.replace(QChar('\n'), QStringLiteral("\r\n"));
  return text.toStdString();
}

MailGroupDialog::MailGroupDialog(QWidget* parent, bool watchIpv6)
    : TemplateDialog(kMailGroupTemplate, parent),
      body(NewGroupBody(watchIpv6)),
      subject(kNewGroupSubject) {}

void MailGroupDialog::DoDataExchange(bool toControls) {
  // The exchange order: body, sender, recorded server, subject, recipients, name.
  struct Field {
    int id;
    std::string* text;
  };
  const Field fields[] = {
      {kIdBody, &body},       {kIdSender, &sender},         {kIdServer, &server},
      {kIdSubject, &subject}, {kIdRecipients, &recipients}, {kIdName, &name}};
  for (const Field& field : fields) {
    if (auto* line = ControlAs<QLineEdit>(field.id)) {
      if (toControls) {
        line->setText(QString::fromStdString(*field.text));
        line->setCursorPosition(0);
      } else {
        *field.text = line->text().toStdString();
      }
    } else if (auto* box = ControlAs<QPlainTextEdit>(field.id)) {
      if (toControls)
        box->setPlainText(ToBoxText(*field.text));
      else
        *field.text = FromBoxText(box->toPlainText());
    }
  }
}

int MailGroupDialog::exec() {
  DoDataExchange(true);
  if (!title.empty())
    setWindowTitle(QString::fromStdString(title));
  if (QWidget* first = Control(kIdName))
    first->setFocus();
  return TemplateDialog::exec();
}

void MailGroupDialog::accept() {
  DoDataExchange(false);
  TemplateDialog::accept();
}

}  // namespace tarvelle
