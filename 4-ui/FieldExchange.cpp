#include "4-ui/FieldExchange.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tarvelle {

void ShowText(QWidget* box, const std::string& text) {
  if (auto* line = qobject_cast<QLineEdit*>(box)) {
    line->setText(QString::fromStdString(text));
    line->setCursorPosition(0);
  } else if (auto* lines = qobject_cast<QPlainTextEdit*>(box)) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar('\r'), QChar('\n'));
    lines->setPlainText(shown);
  }
}

void TakeText(const QWidget* box, std::string& text, Spaces spaces) {
  if (auto* line = qobject_cast<const QLineEdit*>(box)) {
    text = (spaces == Spaces::Trim ? line->text().trimmed() : line->text()).toStdString();
  } else if (auto* lines = qobject_cast<const QPlainTextEdit*>(box)) {
    QString shown = lines->toPlainText();
    shown.replace(QChar('\n'), QStringLiteral("\r\n"));
    text = shown.toStdString();
  }
}

void ShowChecked(QWidget* box, std::int32_t flag) {
  if (auto* button = qobject_cast<QAbstractButton*>(box))
    button->setChecked(flag != 0);
}

void TakeChecked(const QWidget* box, std::int32_t& flag) {
  if (auto* button = qobject_cast<const QAbstractButton*>(box))
    flag = button->isChecked() ? 1 : 0;
}

}  // namespace tarvelle
