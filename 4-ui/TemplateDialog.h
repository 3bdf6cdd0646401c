#pragma once
// A dialog built from one of the program's templates: its caption, its client size and every
// control placed where the template's dialog units put them for the dialog font, in template
// (tab) order. Controls are found again by their template id.
#include <QDialog>

#include "4-ui/DialogTemplate.h"
#include "4-ui/DialogUnits.h"
#include "4-ui/ids/StandardIds.h"

namespace tarvelle {

// Builds the controls of `dialog` into `window` (which gets caption, font, size and window flags).
// Returns the dialog units used for the placement.
DialogUnits BuildFromTemplate(QWidget& window, const DialogTemplate& dialog);

// The control with template id `id` (the first one for kNoControlId); null when there is none.
QWidget* FindControl(const QWidget& window, int id);

// The template id of a control that BuildFromTemplate made; kNoControlId for others.
int ControlId(const QWidget& control);
// Gives a control made elsewhere (the main window's IPv6 line) an id FindControl knows.
void SetControlId(QWidget& control, int id);

class TemplateDialog : public QDialog {
  Q_OBJECT
 public:
  // An empty dialog when the template is missing, so a broken installation still shows a window.
  explicit TemplateDialog(int templateId, QWidget* parent = nullptr);

  QWidget* Control(int id) const { return FindControl(*this, id); }
  template <class T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  const DialogUnits& Units() const { return units_; }
  const DialogTemplate& Template() const { return template_; }

 private:
  DialogTemplate template_;
  DialogUnits units_;
};

}  // namespace tarvelle
