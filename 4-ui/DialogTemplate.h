#pragma once
// A dialog template as data: the dialog's caption, size, font and styles, and every control with
// its id, kind, text, rectangle in dialog units and styles, in template order (which is also the
// tab order). The templates live in res/templates/ and are compiled into the program's resources.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvelle {

inline constexpr int kNoControlId = -1;  // controls that nobody addresses by id

enum class ControlKind {
  Static,
  Icon,
  GroupBox,
  PushButton,
  DefPushButton,
  CheckBox,
  Radio,
  Edit,
  ListView,
  ListBox,
  ComboBox  // a drop-down list to choose from
};

// Style flags, named as in the template files.
enum ControlStyle : std::uint32_t {
  kStyleTabStop = 1u << 0,
  kStyleGroup = 1u << 1,
  kStyleHidden = 1u << 2,
  kStyleDisabled = 1u << 3,
  kStyleBorder = 1u << 4,
  kStyleAutoHScroll = 1u << 5,
  kStyleReadOnly = 1u << 6,
  kStylePassword = 1u << 7,
  kStyleMultiLine = 1u << 8,
  kStyleVScroll = 1u << 9,
  kStyleWantReturn = 1u << 10,
  kStyleVCenter = 1u << 11,
  kStyleNoPrefix = 1u << 12,
  kStyleReport = 1u << 13,
  kStyleSingleSel = 1u << 14,
  kStyleShowSelAlways = 1u << 15,
  kStyleNoSort = 1u << 16,
  kStyleNoIntegralHeight = 1u << 17,
  kStyleNotify = 1u << 18,
};

enum DialogStyle : std::uint32_t {
  kDialogModalFrame = 1u << 0,
  kDialogCaption = 1u << 1,
  kDialogSysMenu = 1u << 2,
  kDialogThickFrame = 1u << 3,
  kDialogMinimizeBox = 1u << 4,
  kDialogMaximizeBox = 1u << 5,
  kDialogVisible = 1u << 6,
  kDialogPopup = 1u << 7,
  kDialogAppWindow = 1u << 8,
  kDialogClipChildren = 1u << 9,
};

struct DialogUnitRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ControlTemplate {
  int id = kNoControlId;
  ControlKind kind = ControlKind::Static;
  std::string text;       // UTF-8
  std::string className;  // the control class a window attaches, e.g. "HoverButton"; may be empty
  int icon = 0;           // picture id for icons and icon buttons; 0 for none
  DialogUnitRect rect;
  std::uint32_t styles = 0;
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int width = 0;  // dialog units
  int height = 0;
  std::string fontFace;  // recorded; the desktop's interface font is used at this point size
  int fontPoints = 8;
  std::uint32_t styles = 0;
  std::vector<ControlTemplate> controls;

  const ControlTemplate* Find(int controlId) const;
};

// Parses a template file; on failure returns none and says why in `error`.
std::optional<DialogTemplate> ParseDialogTemplate(const std::string& json, std::string& error);

// The program's template with this id (100, 102, 130, 135); none when there is no such template.
std::optional<DialogTemplate> LoadDialogTemplate(int id);

}  // namespace tarvelle
