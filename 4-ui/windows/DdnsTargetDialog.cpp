#include "4-ui/windows/DdnsTargetDialog.h"

#include <QComboBox>
#include <QLineEdit>

#include "2-notify/DdnsServices.h"

namespace tarvelle {
namespace {

constexpr int kIdName = 1210;
constexpr int kIdService = 1211;
constexpr int kIdServer = 1212;
constexpr int kIdHosts = 1213;
constexpr int kIdUser = 1214;
constexpr int kIdSecret = 1215;

}  // namespace

DdnsTargetDialog::DdnsTargetDialog(QWidget* parent) : TemplateDialog(kDdnsTargetTemplate, parent) {
  if (auto* services = ControlAs<QComboBox>(kIdService)) {
    for (const DdnsService& row : AllDdnsServices())
      services->addItem(QString::fromUtf8(row.name.data(), static_cast<int>(row.name.size())));
  }
}

void DdnsTargetDialog::DoDataExchange(bool toControls) {
  auto* nameBox = ControlAs<QLineEdit>(kIdName);
  auto* services = ControlAs<QComboBox>(kIdService);
  auto* secretBox = ControlAs<QLineEdit>(kIdSecret);
  struct Field {
    int id;
    std::string* text;
  };
  const Field fields[] = {{kIdServer, &server}, {kIdHosts, &hosts}, {kIdUser, &user}};
  if (toControls) {
    nameBox->setText(QString::fromStdString(name));
    nameBox->setReadOnly(editing);
    services->setCurrentIndex(services->findText(QString::fromStdString(service)));
    for (const Field& field : fields)
      ControlAs<QLineEdit>(field.id)->setText(QString::fromStdString(*field.text));
    secretBox->setText(QString::fromStdString(secret.value_or("")));
    secretBox->setPlaceholderText(editing ? QStringLiteral("(不變更)") : QString());
    return;
  }
  name = nameBox->text().trimmed().toStdString();
  service = services->currentText().toStdString();
  for (const Field& field : fields)
    *field.text = ControlAs<QLineEdit>(field.id)->text().trimmed().toStdString();
  secret = secretBox->text().toStdString();
  if (editing && secret->empty())
    secret.reset();
}

int DdnsTargetDialog::exec() {
  DoDataExchange(true);
  if (QWidget* first = Control(editing ? kIdService : kIdName))
    first->setFocus();
  return TemplateDialog::exec();
}

void DdnsTargetDialog::accept() {
  DoDataExchange(false);
  TemplateDialog::accept();
}

}  // namespace tarvelle
