#include "4-ui/DialogTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

namespace tarvelle {
namespace {

const std::map<std::string, ControlKind>& Kinds() {
  static const std::map<std::string, ControlKind> kinds = {
      {"static", ControlKind::Static},
      {"icon", ControlKind::Icon},
      {"groupbox", ControlKind::GroupBox},
      {"pushbutton", ControlKind::PushButton},
      {"defpushbutton", ControlKind::DefPushButton},
      {"checkbox", ControlKind::CheckBox},
      {"radio", ControlKind::Radio},
      {"edit", ControlKind::Edit},
      {"listview", ControlKind::ListView},
      {"listbox", ControlKind::ListBox},
      {"combobox", ControlKind::ComboBox},
  };
  return kinds;
}

const std::map<std::string, std::uint32_t>& ControlStyles() {
  static const std::map<std::string, std::uint32_t> styles = {
      {"tabstop", kStyleTabStop},       {"group", kStyleGroup},
      {"hidden", kStyleHidden},         {"disabled", kStyleDisabled},
      {"border", kStyleBorder},         {"autohscroll", kStyleAutoHScroll},
      {"readonly", kStyleReadOnly},     {"password", kStylePassword},
      {"multiline", kStyleMultiLine},   {"vscroll", kStyleVScroll},
      {"wantreturn", kStyleWantReturn}, {"vcenter", kStyleVCenter},
      {"noprefix", kStyleNoPrefix},     {"report", kStyleReport},
      {"singlesel", kStyleSingleSel},   {"showselalways", kStyleShowSelAlways},
      {"nosort", kStyleNoSort},         {"nointegralheight", kStyleNoIntegralHeight},
      {"notify", kStyleNotify},
  };
  return styles;
}

const std::map<std::string, std::uint32_t>& DialogStyles() {
  static const std::map<std::string, std::uint32_t> styles = {
      {"modalframe", kDialogModalFrame},   {"caption", kDialogCaption},
      {"sysmenu", kDialogSysMenu},         {"thickframe", kDialogThickFrame},
      {"minimizebox", kDialogMinimizeBox}, {"maximizebox", kDialogMaximizeBox},
      {"visible", kDialogVisible},         {"popup", kDialogPopup},
      {"appwindow", kDialogAppWindow},     {"clipchildren", kDialogClipChildren},
  };
  return styles;
}

bool ReadStyles(const QJsonValue& value, const std::map<std::string, std::uint32_t>& names,
                std::uint32_t& out, std::string& error) {
  out = 0;
  if (value.isUndefined())
    return true;
  if (!value.isArray()) {
    error = "styles must be a list";
    return false;
  }
  for (const QJsonValue& name : value.toArray()) {
    auto it = names.find(name.toString().toStdString());
    if (it == names.end()) {
      error = "unknown style \"" + name.toString().toStdString() + "\"";
      return false;
    }
    out |= it->second;
  }
  return true;
}

bool ReadInts(const QJsonValue& value, std::size_t count, std::vector<int>& out) {
  if (!value.isArray() || static_cast<std::size_t>(value.toArray().size()) != count)
    return false;
  out.clear();
  for (const QJsonValue& v : value.toArray()) {
    if (!v.isDouble())
      return false;
    out.push_back(v.toInt());
  }
  return true;
}

bool ReadControl(const QJsonObject& object, ControlTemplate& control, std::string& error) {
  auto kind = Kinds().find(object.value("kind").toString().toStdString());
  if (kind == Kinds().end()) {
    error = "unknown control kind \"" + object.value("kind").toString().toStdString() + "\"";
    return false;
  }
  control.kind = kind->second;
  control.id = object.value("id").toInt(kNoControlId);
  control.text = object.value("text").toString().toStdString();
  control.className = object.value("class").toString().toStdString();
  control.icon = object.value("icon").toInt(0);
  std::vector<int> rect;
  if (!ReadInts(object.value("rect"), 4, rect)) {
    error = "control " + std::to_string(control.id) + ": rect must be [x, y, width, height]";
    return false;
  }
  control.rect = DialogUnitRect{rect[0], rect[1], rect[2], rect[3]};
  return ReadStyles(object.value("styles"), ControlStyles(), control.styles, error);
}

}  // namespace

const ControlTemplate* DialogTemplate::Find(int controlId) const {
  for (const ControlTemplate& control : controls) {
    if (control.id == controlId)
      return &control;
  }
  return nullptr;
}

std::optional<DialogTemplate> ParseDialogTemplate(const std::string& json, std::string& error) {
  QJsonParseError parseError;
  QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parseError);
  if (!document.isObject()) {
    error = "not a template: " + parseError.errorString().toStdString();
    return std::nullopt;
  }
  QJsonObject root = document.object();
  DialogTemplate dialog;
  dialog.id = root.value("id").toInt(0);
  dialog.caption = root.value("caption").toString().toStdString();
  std::vector<int> size;
  if (!ReadInts(root.value("size"), 2, size) || size[0] <= 0 || size[1] <= 0) {
    error = "size must be [width, height] in dialog units";
    return std::nullopt;
  }
  dialog.width = size[0];
  dialog.height = size[1];
  QJsonObject font = root.value("font").toObject();
  dialog.fontFace = font.value("face").toString().toStdString();
  dialog.fontPoints = font.value("points").toInt(8);
  if (dialog.fontPoints <= 0) {
    error = "font points must be positive";
    return std::nullopt;
  }
  if (!ReadStyles(root.value("styles"), DialogStyles(), dialog.styles, error))
    return std::nullopt;
  for (const QJsonValue& value : root.value("controls").toArray()) {
    ControlTemplate control;
    if (!value.isObject() || !ReadControl(value.toObject(), control, error)) {
      if (error.empty())
        error = "a control must be an object";
      return std::nullopt;
    }
    dialog.controls.push_back(std::move(control));
  }
  return dialog;
}

std::optional<DialogTemplate> LoadDialogTemplate(int id) {
  QFile file(QStringLiteral(":/templates/dialog-%1.json").arg(id));
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  std::string error;
  return ParseDialogTemplate(file.readAll().toStdString(), error);
}

}  // namespace tarvelle
