#include "4-ui/windows/DdnsTargetDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

#include "1-core/IntegerText.h"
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
                                    {kUser, &DdnsTargetDialog::user},
                                    {kZone, &DdnsTargetDialog::zone}};

}  // namespace

DdnsTargetDialog::DdnsTargetDialog(QWidget* parent) : TemplateDialog(kTemplate, parent) {
  if (auto* services = ControlAs<QComboBox>(kService)) {
    for (const DdnsService& row : AllDdnsServices())
      services->addItem(QString::fromUtf8(row.name.data(), static_cast<int>(row.name.size())));
    connect(services, &QComboBox::currentTextChanged, this, [this] { ShowServiceFields(); });
  }
  if (auto* algorithms = ControlAs<QComboBox>(kAlgorithm)) {
    for (std::string_view name : kDdnsAlgorithms)
      algorithms->addItem(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  }
}

void DdnsTargetDialog::ShowServiceFields() {
  auto* services = ControlAs<QComboBox>(kService);
  const DdnsService* row =
      services == nullptr ? nullptr : FindDdnsService(services->currentText().toStdString());
  auto enable = [this](int id, bool on) {
    if (QWidget* box = Control(id))
      box->setEnabled(on);
  };
  enable(kServer, row == nullptr || row->server.empty());
  enable(kUser, row == nullptr || row->login != DdnsLogin::InQuery);
  enable(kZone, row == nullptr || row->zone != DdnsZoneUse::None);
  enable(kTtl, row == nullptr || row->minTtl != 0);
  enable(kAlgorithm, row == nullptr || row->takesAlgorithm);
}

void DdnsTargetDialog::ShowValues() {
  for (const TextRow& row : kTrimmedRows)
    ShowText(Control(row.id), this->*row.text);
  if (auto* nameBox = ControlAs<QLineEdit>(kName))
    nameBox->setReadOnly(editing);
  if (auto* services = ControlAs<QComboBox>(kService))
    services->setCurrentIndex(services->findText(QString::fromStdString(service)));
  ShowText(Control(kSecret), secret.value_or(""));
  ShowText(Control(kTtl), ttl > 0 ? std::to_string(ttl) : std::string());
  if (auto* algorithms = ControlAs<QComboBox>(kAlgorithm))
    algorithms->setCurrentIndex(std::max(0, algorithms->findText(QString::fromStdString(
                                                algorithm.empty() ? "hmac-sha256" : algorithm))));
  ShowServiceFields();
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
  std::string ttlText;
  TakeText(Control(kTtl), ttlText, Spaces::Trim);
  std::int32_t number = 0;
  ttl = ttlText.empty() ? 0 : ParseInteger(ttlText, number) && number > 0 ? number : -1;
  algorithm.clear();
  if (auto* algorithms = ControlAs<QComboBox>(kAlgorithm))
    algorithm = algorithms->currentText().toStdString();
  // What the service does not take is not sent: the boxes were greyed.
  const DdnsService* row = FindDdnsService(service);
  if (row != nullptr) {
    if (!row->server.empty())
      server.clear();
    if (row->zone == DdnsZoneUse::None)
      zone.clear();
    if (row->minTtl == 0)
      ttl = 0;
    if (!row->takesAlgorithm || algorithm == kDdnsAlgorithms[0])
      algorithm.clear();
  }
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
