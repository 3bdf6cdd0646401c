#pragma once
// SizingDialog: a template dialog the user can resize while its controls follow the layout map
// that the derived dialog returns from LayoutMap(). InitLayout() records every listed control's
// rectangle once; each size change then places the controls from those records (SizingLayout.h),
// and then lets the derived dialog place what the map cannot say (AfterArrange).
// It adds a size grip in the lower right corner (hidden while maximised) and can forbid shrinking
// below the initial size. A minimised dialog is left alone.
#include <QDialog>
#include <QPointer>
#include <QSizeGrip>
#include <vector>

#include "4-ui/SizingLayout.h"
#include "4-ui/TemplateDialog.h"

namespace tarvelle {

// The size grip is the child with this object name. It has no template id; in the layout it stands
// under kSizeGripControl, a number no template gives a control.
inline constexpr char kSizeGripName[] = "sizeGrip";
inline constexpr int kSizeGripControl = -2;

// What became of the window when its size changed.
enum class SizeKind { Restored, Minimized, Maximized };

class SizingDialog : public TemplateDialog {
  Q_OBJECT
 public:
  SizingDialog(int templateId, QWidget* parent = nullptr);

  // The derived dialog's map; this one holds only the end row.
  virtual const LayoutRow* LayoutMap() const;

  // Call once the controls exist. `styleBits` are DialogStyle flags to add (kDialogThickFrame
  // makes the dialog resizable).
  void InitLayout(bool withGrip, bool withMinimumSize, std::uint32_t styleBits);

  // Follows a new client size: places the controls and shows the grip only while the window is
  // restored. resizeEvent() calls it with the window's state.
  void ApplySize(SizeKind kind, int width, int height);

  const std::vector<LayoutItem>& LayoutItems() const { return items_; }
  QSizeGrip* SizeGrip() const { return grip_; }
  bool GripPresent() const { return gripPresent_; }
  QSize MinimumTrackingSize() const { return QSize(minTrackWidth_, minTrackHeight_); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Runs after every arrangement; the map's controls stand where the records put them.
  virtual void AfterArrange() {}
  // Places the controls again for the current size, for when what AfterArrange does changed.
  void Rearrange() { Arrange(width(), height()); }

 private:
  void Arrange(int width, int height);

  std::vector<LayoutItem> items_;
  int initialWidth_ = 0;
  int initialHeight_ = 0;
  int minTrackWidth_ = -1;
  int minTrackHeight_ = -1;
  bool gripPresent_ = false;
  QPointer<QSizeGrip> grip_;
  std::uint32_t dialogStyles_ = 0;
};

}  // namespace tarvelle
