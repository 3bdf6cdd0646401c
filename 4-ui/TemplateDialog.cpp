#include "4-ui/TemplateDialog.h"

#include <qdrawutil.h>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeView>
#include <vector>

#include "4-ui/AppPictures.h"
#include "4-ui/HoverButton.h"
#include "4-ui/LinkLabel.h"

namespace tarvelle {
namespace {

constexpr char kIdProperty[] = "tarvelleControlId";
constexpr int kStandardIconSize = 32;  // a static icon shows the picture at the standard size
constexpr int kButtonIconSize = 24;

// A multi-line edit without "wantreturn" lets Enter press the dialog's default button, as a
// one-line edit does.
class EnterPressesDefault : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress)
      return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
      return false;
    }
    QWidget* window = static_cast<QWidget*>(watched)->window();
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      if (button->isDefault() && button->isEnabled() && button->isVisible()) {
        button->click();
        return true;
      }
    }
    return false;
  }
};

// A group box as dialog templates mean it: a frame whose top edge runs through the middle of the
// title, so the frame takes exactly the template's rectangle and nothing inside is pushed down.
class TemplateGroupBox : public QGroupBox {
 public:
  TemplateGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QFontMetrics metrics = fontMetrics();
    // Styles draw their group frames below a title row of their own; this etched line is drawn
    // the same under every style.
    qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true, 1, 0);
    if (title().isEmpty())
      return;
    int indent = metrics.averageCharWidth();
    QRect text(indent, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    painter.fillRect(text, palette().color(backgroundRole()));
    style()->drawItemText(&painter, text, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                          isEnabled(), title(), QPalette::WindowText);
  }
};

QLabel* MakeStatic(const ControlTemplate& control, QWidget& parent) {
  QLabel* label = control.className == "LinkLabel" ? new LinkLabel(&parent) : new QLabel(&parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromStdString(control.text));
  if (control.styles & kStyleVCenter) {
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  } else {
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
  }
  return label;
}

QWidget* MakeEdit(const ControlTemplate& control, QWidget& parent) {
  if (control.styles & kStyleMultiLine) {
    auto* edit = new QPlainTextEdit(&parent);
    edit->setVerticalScrollBarPolicy((control.styles & kStyleVScroll) ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAsNeeded);
    edit->setTabChangesFocus(true);
    edit->setReadOnly(control.styles & kStyleReadOnly);
    edit->setPlainText(QString::fromStdString(control.text));
    if (!(control.styles & kStyleWantReturn)) {
      edit->installEventFilter(new EnterPressesDefault(edit));
    }
    return edit;
  }
  auto* edit = new QLineEdit(&parent);
  edit->setText(QString::fromStdString(control.text));
  edit->setReadOnly(control.styles & kStyleReadOnly);
  edit->setFrame(control.styles & kStyleBorder);
  if (control.styles & kStylePassword)
    edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QWidget* MakeControl(const ControlTemplate& control, QWidget& parent) {
  QString text = QString::fromStdString(control.text);
  switch (control.kind) {
    case ControlKind::Static:
      return MakeStatic(control, parent);
    case ControlKind::Icon: {
      auto* label = new QLabel(&parent);
      label->setPixmap(AppIcon(control.icon).pixmap(kStandardIconSize, kStandardIconSize));
      return label;
    }
    case ControlKind::GroupBox:
      return new TemplateGroupBox(text, &parent);
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      QPushButton* button;
      if (control.className == "HoverButton") {
        auto* hover = new HoverButton(&parent);
        if (control.icon != 0)
          hover->LoadButtonIcon(control.icon, kButtonIconSize, kButtonIconSize);
        button = hover;
      } else {
        button = new QPushButton(&parent);
      }
      button->setText(text);
      button->setDefault(control.kind == ControlKind::DefPushButton);
      return button;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(text, &parent);
    case ControlKind::Radio:
      return new QRadioButton(text, &parent);
    case ControlKind::Edit:
      return MakeEdit(control, parent);
    case ControlKind::ListView: {
      auto* view = new QTreeView(&parent);
      view->setRootIsDecorated(false);
      view->setItemsExpandable(false);
      view->setUniformRowHeights(true);
      view->setSelectionMode(control.styles & kStyleSingleSel
                                 ? QAbstractItemView::SingleSelection
                                 : QAbstractItemView::ExtendedSelection);
      view->setSelectionBehavior(QAbstractItemView::SelectRows);
      return view;
    }
    case ControlKind::ComboBox:
      return new QComboBox(&parent);
    case ControlKind::ListBox: {
      auto* list = new QListWidget(&parent);
      list->setSortingEnabled(!(control.styles & kStyleNoSort));
      list->setVerticalScrollBarPolicy((control.styles & kStyleVScroll) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
      // A list box scrolls sideways only when its template asks for it; none of ours does.
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      return list;
    }
  }
  return nullptr;
}

Qt::WindowFlags WindowFlagsFor(const DialogTemplate& dialog) {
  Qt::WindowFlags flags = (dialog.styles & kDialogAppWindow) ? Qt::Window : Qt::Dialog;
  flags |= Qt::CustomizeWindowHint;
  if (dialog.styles & kDialogCaption)
    flags |= Qt::WindowTitleHint;
  if (dialog.styles & kDialogSysMenu)
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (dialog.styles & kDialogMinimizeBox)
    flags |= Qt::WindowMinimizeButtonHint;
  if (dialog.styles & kDialogMaximizeBox)
    flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

}  // namespace

DialogUnits BuildFromTemplate(QWidget& window, const DialogTemplate& dialog) {
  QFont font = TemplateFont(dialog);
  window.setFont(font);
  window.setWindowTitle(QString::fromStdString(dialog.caption));
  window.setWindowFlags(WindowFlagsFor(dialog));
  DialogUnits units = DialogUnits::FromFont(font);

  std::vector<QWidget*> tabOrder;
  for (const ControlTemplate& control : dialog.controls) {
    QWidget* widget = MakeControl(control, window);
    if (widget == nullptr)
      continue;
    SetControlId(*widget, control.id);
    if (control.id != kNoControlId)
      widget->setObjectName(QStringLiteral("control%1").arg(control.id));
    widget->setGeometry(units.ToPixels(control.rect));
    if (control.kind == ControlKind::Icon)
      widget->resize(kStandardIconSize, kStandardIconSize);
    if (control.kind == ControlKind::GroupBox)
      widget->lower();  // a frame, behind its contents
    if (control.styles & kStyleDisabled)
      widget->setEnabled(false);
    widget->setVisible(!(control.styles & kStyleHidden));
    if (widget->focusPolicy() != Qt::NoFocus) {
      if (control.styles & kStyleTabStop) {
        widget->setFocusPolicy(Qt::StrongFocus);
        tabOrder.push_back(widget);
      } else {
        widget->setFocusPolicy(Qt::ClickFocus);
      }
    }
  }
  for (std::size_t i = 1; i < tabOrder.size(); ++i) {
    QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }

  QSize client = units.ToPixels(dialog.width, dialog.height);
  if (dialog.styles & kDialogThickFrame) {
    window.resize(client);
  } else {
    window.setFixedSize(client);
  }
  return units;
}

QWidget* FindControl(const QWidget& window, int id) {
  for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QVariant value = child->property(kIdProperty);
    if (value.isValid() && value.toInt() == id)
      return child;
  }
  return nullptr;
}

int ControlId(const QWidget& control) {
  QVariant value = control.property(kIdProperty);
  return value.isValid() ? value.toInt() : kNoControlId;
}

void SetControlId(QWidget& control, int id) {
  control.setProperty(kIdProperty, id);
}

TemplateDialog::TemplateDialog(int templateId, QWidget* parent) : QDialog(parent) {
  if (auto loaded = LoadDialogTemplate(templateId)) {
    template_ = std::move(*loaded);
    units_ = BuildFromTemplate(*this, template_);
  }
  // The standard buttons close the dialog as Enter and Esc do; a dialog that must not close on
  // them overrides accept() and reject().
  if (auto* ok = ControlAs<QPushButton>(standard_ids::kOk)) {
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  }
  if (auto* cancel = ControlAs<QPushButton>(standard_ids::kCancel)) {
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }
}

}  // namespace tarvelle
