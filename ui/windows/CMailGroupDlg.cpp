#include "ui/windows/CMailGroupDlg.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "notify/MessageComposition.h"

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

CMailGroupDlg::CMailGroupDlg(QWidget* parent, bool watchIpv6)
    : TemplateDialog(kMailGroupTemplate, parent),
      m_strBody(NewGroupBody(watchIpv6)),
      m_strSubject(kNewGroupSubject) {}

void CMailGroupDlg::DoDataExchange(bool toControls) {
  // The exchange order: body, sender, recorded server, subject, recipients, name.
  struct Field {
    int id;
    std::string* text;
  };
  const Field fields[] = {
      {kIdBody, &m_strBody},       {kIdSender, &m_strSender},         {kIdServer, &m_strServer},
      {kIdSubject, &m_strSubject}, {kIdRecipients, &m_strRecipients}, {kIdName, &m_strName}};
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

int CMailGroupDlg::exec() {
  DoDataExchange(true);
  if (!m_strTitle.empty())
    setWindowTitle(QString::fromStdString(m_strTitle));
  if (QWidget* first = Control(kIdName))
    first->setFocus();
  return TemplateDialog::exec();
}

void CMailGroupDlg::accept() {
  DoDataExchange(false);
  TemplateDialog::accept();
}

}  // namespace tarvelle
