#include "4-ui/windows/DdnsTargetDialog.h"

#include <QComboBox>
#include <QLineEdit>

#include "2-notify/DdnsServices.h"
#include "4-ui/FieldExchange.h"
#include "4-ui/ids/DdnsTargetDialogIds.h"

namespace tarvelle {
namespace {

using namespace ddns_target_dialog_ids;

struct TextRow {
  int id;
  std::string DdnsTargetDialog::*text;
};

constexpr TextRow kTrimmedRows[] = {{kName, &DdnsTargetDialog::name},
                                    {kServer, &DdnsTargetDialog::server},
                                    {kHosts, &DdnsTargetDialog::hosts},
                                    {kUser, &DdnsTargetDialog::user}};

}  // namespace

DdnsTargetDialog::DdnsTargetDialog(QWidget* parent) : TemplateDialog(kTemplate, parent) {
  if (auto* services = ControlAs<QComboBox>(kService)) {
    for (const DdnsService& row : AllDdnsServices())
      services->addItem(QString::fromUtf8(row.name.data(), static_cast<int>(row.name.size())));
  }
}

void DdnsTargetDialog::ShowValues() {
  for (const TextRow& row : kTrimmedRows)
    ShowText(Control(row.id), this->*row.text);
  if (auto* nameBox = ControlAs<QLineEdit>(kName))
    nameBox->setReadOnly(editing);
  if (auto* services = ControlAs<QComboBox>(kService))
    services->setCurrentIndex(services->findText(QString::fromStdString(service)));
  ShowText(Control(kSecret), secret.value_or(""));
  if (auto* secretBox = ControlAs<QLineEdit>(kSecret))
    secretBox->setPlaceholderText(editing ? QStringLiteral("(不變更)") : QString());
}

void DdnsTargetDialog::TakeValues() {
  for (const TextRow& row : kTrimmedRows)
    TakeText(Control(row.id), this->*row.text, Spaces::Trim);
  if (auto* services = ControlAs<QComboBox>(kService))
    service = services->currentText().toStdString();
  std::string typed;
  TakeText(Control(kSecret), typed);
  secret = typed;
  if (editing && secret->empty())
    secret.reset();
}

int DdnsTargetDialog::exec() {
  ShowValues();
  if (QWidget* first = Control(editing ? kService : kName))
    first->setFocus();
  return TemplateDialog::exec();
}

void DdnsTargetDialog::accept() {
  TakeValues();
  TemplateDialog::accept();
}

}  // namespace tarvelle
