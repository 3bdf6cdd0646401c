/*
 * Keeps a dialog's children placed as it is resized. InitLayout records the starting size, an
 * optional size grip and each mapped control's rectangle, read through ChildTarget; each resize
 * event then classifies the window state, shows or hides the grip, and calls ArrangeLayout with
 * the change from the recorded size before the AfterArrange hook. ChildTarget maps control numbers
 * to child widgets, with kSizeGripControl standing for the grip.
 */
#include "4-ui/SizingDialog.h"

#include <QResizeEvent>

namespace tarvelle {
namespace {

// Only the end row, so a dialog that keeps this map records no control but the grip.
constexpr LayoutRow kEmptyMap[] = {kEndOfMapRow};

// QRect(10, 20, 100, 30) becomes {10, 20, 110, 50}.
LayoutRect FromQRect(const QRect& r) {
  return LayoutRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The dialog's children as seen by the layout arithmetic.
class ChildTarget : public LayoutTarget {
 public:
  explicit ChildTarget(const QWidget& dialog) : dialog_(dialog) {}
  // A control with no child widget yields nothing, so it is neither recorded nor placed.
  std::optional<LayoutRect> CurrentRect(int control) const override {
    QWidget* child = Child(control);
    if (child == nullptr)
      return std::nullopt;
    return FromQRect(child->geometry());
  }
  void Place(int control, const LayoutRect& r, bool repaint) override {
    QWidget* child = Child(control);
    if (child == nullptr)
      return;
    if (repaint)
      child->update();
    child->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

 private:
  QWidget* Child(int control) const {
    if (control == kSizeGripControl)
      return dialog_.findChild<QSizeGrip*>(kSizeGripName, Qt::FindDirectChildrenOnly);
    return FindControl(dialog_, control);
  }

  const QWidget& dialog_;
};

}  // namespace

SizingDialog::SizingDialog(int templateId, QWidget* parent) : TemplateDialog(templateId, parent) {
  // Kept so InitLayout can tell which of the asked-for style bits are new.
  dialogStyles_ = Template().styles;
}

const LayoutRow* SizingDialog::LayoutMap() const {
  return kEmptyMap;
}

void SizingDialog::InitLayout(bool withGrip, bool withMinimumSize, std::uint32_t styleBits) {
  if ((dialogStyles_ & styleBits) != styleBits) {
    dialogStyles_ |= styleBits;
    // Gaining the thick frame lifts any fixed size limits so the dialog can be resized, then keeps
    // its current size.
    if (styleBits & kDialogThickFrame) {
      QSize now = size();
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      resize(now);
    }
  }
  // A second call starts afresh: every record is taken again from the controls' current rectangles
  // and size.
  items_.clear();
  initialWidth_ = 0;
  initialHeight_ = 0;
  minTrackWidth_ = -1;
  minTrackHeight_ = -1;
  gripPresent_ = false;

  initialWidth_ = width();
  initialHeight_ = height();

  // The grip is made at most once; a grip from an earlier call is recorded even when withGrip is
  // false.
  if (withGrip && !grip_) {
    grip_ = new QSizeGrip(this);
    grip_->setObjectName(kSizeGripName);
    QSize gripSize = grip_->sizeHint();
    grip_->setGeometry(width() - gripSize.width(), height() - gripSize.height(), gripSize.width(),
                       gripSize.height());
    grip_->show();
  }
  // The grip is recorded first with move flags on both axes, so it keeps its distance to the lower
  // right corner.
  if (grip_) {
    gripPresent_ = true;
    items_.push_back(LayoutItem{.control = kSizeGripControl,
                                .flags = kMoveX | kMoveY | kRepaint | kGrip,
                                .rect = FromQRect(grip_->geometry())});
  }
  if (withMinimumSize) {
    // Qt limits the client area, which stands for the outer size here: the frame does not change.
    minTrackWidth_ = width();
    minTrackHeight_ = height();
    // The minimum is the size at this call; without it MinimumTrackingSize reports -1 × -1.
    setMinimumSize(minTrackWidth_, minTrackHeight_);
  }
  AppendLayoutItems(LayoutMap(), ChildTarget(*this), items_);
}

void SizingDialog::ApplySize(SizeKind kind, int width, int height) {
  switch (kind) {
    case SizeKind::Minimized:
      // Nothing is placed, so the controls keep their places for when the window is restored.
      return;
    case SizeKind::Maximized:
      if (gripPresent_ && grip_)
        grip_->hide();
      break;
    case SizeKind::Restored:
      if (gripPresent_ && grip_)
        grip_->show();
      break;
  }
  Arrange(width, height);
}

void SizingDialog::resizeEvent(QResizeEvent* event) {
  TemplateDialog::resizeEvent(event);
  SizeKind kind = SizeKind::Restored;
  if (windowState() & Qt::WindowMinimized) {
    kind = SizeKind::Minimized;
  } else if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    kind = SizeKind::Maximized;
  }
  ApplySize(kind, event->size().width(), event->size().height());
}

void SizingDialog::changeEvent(QEvent* event) {
  TemplateDialog::changeEvent(event);
  // Window managers report the new state and the new size in either order: when the size came
  // first, the grip was shown or hidden for the old state; the state change puts it right.
  if (event->type() != QEvent::WindowStateChange || !gripPresent_ || !grip_ ||
      (windowState() & Qt::WindowMinimized)) {
    return;
  }
  grip_->setVisible(!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
}

void SizingDialog::Arrange(int width, int height) {
  // Before InitLayout nothing is placed and AfterArrange is not called.
  if (items_.empty())
    return;
  ChildTarget target(*this);
  // Changes are measured from the size at InitLayout: 400 × 300 resized to 450 × 280 gives dx 50
  // and dy -20.
  ArrangeLayout(items_, width - initialWidth_, height - initialHeight_, target);
  AfterArrange();
  update();
}

}  // namespace tarvelle
