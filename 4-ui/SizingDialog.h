#pragma once
// SizingDialog: a template dialog the user can resize while its controls follow the layout map
// that the derived dialog returns from GetLayoutMap(). InitLayout() records every listed control's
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

inline constexpr int kSizeGripId = 59393;

enum class SizeType { kRestored, kMinimized, kMaximized, kOther };

class SizingDialog : public TemplateDialog {
  Q_OBJECT
 public:
  SizingDialog(int templateId, QWidget* parent = nullptr);

  // The derived dialog's map; this one holds only the end row.
  virtual const LayoutRow* GetLayoutMap() const;

  // Call once the controls exist. `styleBits` are DialogStyle flags to add (kDialogThickFrame
  // makes the dialog resizable).
  void InitLayout(bool withGrip, bool withMinimumSize, std::uint32_t styleBits);

  // What a size change does; resizeEvent() calls it with the window's state.
  void OnSize(SizeType type, int cx, int cy);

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
  void Arrange(int cx, int cy);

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
