#pragma once
// Moving a value between a dialog's field and its control, the same way in every dialog: a one-line
// box shows its text from the start; a multi-line box shows lines and hands back CR LF line breaks
// (the form a stored mail body has, so an untouched body comes back byte for byte); a check box is
// 1 when checked and 0 when not. A control of another kind, or none, leaves the field as it is.
#include <cstdint>
#include <string>

class QWidget;

namespace tarvelle {

void ShowText(QWidget* box, const std::string& text);

enum class Spaces { Keep, Trim };
// `Spaces::Trim` drops the white space around a one-line box's text.
void TakeText(const QWidget* box, std::string& text, Spaces spaces = Spaces::Keep);

void ShowChecked(QWidget* box, std::int32_t flag);
void TakeChecked(const QWidget* box, std::int32_t& flag);

}  // namespace tarvelle
