#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeView>

#include "4-ui/AppPictures.h"
#include "4-ui/HoverButton.h"
#include "4-ui/LinkLabel.h"
#include "4-ui/TemplateDialog.h"
#include "4-ui/ids/AboutDialogIds.h"
#include "4-ui/ids/MailGroupDialogIds.h"
#include "4-ui/ids/MainWindowIds.h"
#include "4-ui/ids/SettingsDialogIds.h"

namespace tarvelle {
namespace {

// The base units of a font, computed here from its metrics rather than through DialogUnits.
struct Bases {
  int x;
  int y;
};
Bases BasesOf(const QFont& font) {
  QFontMetrics m(font);
  int sum = 0;
  for (char c = 'A'; c <= 'Z'; ++c)
    sum += m.horizontalAdvance(QChar(c));
  for (char c = 'a'; c <= 'z'; ++c)
    sum += m.horizontalAdvance(QChar(c));
  return Bases{(sum / 26 + 1) / 2, m.height()};
}

int Round(double v) {
  return static_cast<int>(v + 0.5);
}

// Where the units put a control for these bases.
QRect Expected(Bases b, int x, int y, int w, int h) {
  return QRect(Round(x * b.x / 4.0), Round(y * b.y / 8.0), Round(w * b.x / 4.0),
               Round(h * b.y / 8.0));
}

TEST(TemplatePlacement, EveryTemplateLoadsCompleteWithItsCaptionAndSize) {
  struct Case {
    int id;
    const char* caption;
    int width, height;
    std::size_t controls;
  } cases[] = {{about_dialog_ids::kTemplate, "關於", 235, 55, 5},
               {main_window_ids::kTemplate, "Tarvelle", 320, 247, 14},
               {settings_dialog_ids::kTemplate, "設定", 278, 345, 44},
               {mail_group_dialog_ids::kTemplate, "新增郵件帳號", 230, 238, 17}};
  for (const Case& c : cases) {
    auto dialog = LoadDialogTemplate(c.id);
    ASSERT_TRUE(dialog) << c.id;
    EXPECT_EQ(dialog->caption, c.caption);
    EXPECT_EQ(dialog->width, c.width);
    EXPECT_EQ(dialog->height, c.height);
    EXPECT_EQ(dialog->controls.size(), c.controls) << c.id;
    EXPECT_EQ(dialog->fontPoints, 8);

    TemplateDialog window(c.id);
    Bases b = BasesOf(TemplateFont(*dialog));
    EXPECT_EQ(window.Units().baseX, b.x);
    EXPECT_EQ(window.Units().baseY, b.y);
    EXPECT_EQ(window.size(), Expected(b, 0, 0, c.width, c.height).size()) << c.id;
    EXPECT_EQ(window.windowTitle().toStdString(), c.caption);
  }
  EXPECT_FALSE(LoadDialogTemplate(999));
}

TEST(TemplatePlacement, ControlsLandWhereTheUnitsSayForTwoFonts) {
  struct Case {
    int templateId, control, x, y, w, h;
  } cases[] = {
      {about_dialog_ids::kTemplate, about_dialog_ids::kOk, 178, 7, 50, 14},
      {main_window_ids::kTemplate, main_window_ids::kGroupList, 6, 5, 238, 147},
      {main_window_ids::kTemplate, main_window_ids::kHelp, 247, 130, 68, 21},
      {main_window_ids::kTemplate, main_window_ids::kLink, 211, 232, 92, 8},
      {settings_dialog_ids::kTemplate, settings_dialog_ids::kPassword, 70, 257, 150, 12},
      {settings_dialog_ids::kTemplate, standard_ids::kCancel, 221, 324, 50, 14},
      {settings_dialog_ids::kTemplate, settings_dialog_ids::kLookupLink, 70, 121, 85, 11},
      {mail_group_dialog_ids::kTemplate, mail_group_dialog_ids::kBody, 49, 137, 168, 51},
      {mail_group_dialog_ids::kTemplate, mail_group_dialog_ids::kServer, 117, 218, 32, 12}};
  QFont original = QApplication::font();
  for (const char* family : {"DejaVu Serif", "WenQuanYi Micro Hei"}) {  // two desktop fonts
    QFont desktop(QString::fromLatin1(family), 10);
    QApplication::setFont(desktop);
    for (const Case& c : cases) {
      TemplateDialog window(c.templateId);
      QFont font = QApplication::font();
      font.setPointSize(8);
      Bases b = BasesOf(font);
      QWidget* control = window.Control(c.control);
      ASSERT_NE(control, nullptr) << c.templateId << "/" << c.control;
      EXPECT_EQ(control->geometry(), Expected(b, c.x, c.y, c.w, c.h))
          << c.templateId << "/" << c.control;
    }
  }
  QApplication::setFont(original);
}

TEST(TemplatePlacement, ControlKindsTextsAndStyles) {
  TemplateDialog settings(settings_dialog_ids::kTemplate);
  EXPECT_EQ(
      settings.ControlAs<QCheckBox>(settings_dialog_ids::kLaunchOnStartup)->text().toStdString(),
      "登入時自動執行");
  EXPECT_EQ(settings.ControlAs<QRadioButton>(settings_dialog_ids::kMethodRouteTrace)
                ->text()
                .toStdString(),
            "使用路由追蹤方式取得 IP  (路由器/閘道):");
  EXPECT_EQ(settings.ControlAs<QLineEdit>(settings_dialog_ids::kPassword)->echoMode(),
            QLineEdit::Password);
  EXPECT_EQ(settings.ControlAs<QLineEdit>(settings_dialog_ids::kAuthPwd)->echoMode(),
            QLineEdit::Password);
  EXPECT_EQ(settings.ControlAs<QLineEdit>(settings_dialog_ids::kUsername)->echoMode(),
            QLineEdit::Normal);
  EXPECT_NE(settings.ControlAs<LinkLabel>(settings_dialog_ids::kLookupLink), nullptr);
  EXPECT_TRUE(settings.ControlAs<QPushButton>(standard_ids::kOk)->isDefault());
  QStringList frames;
  for (QGroupBox* box : settings.findChildren<QGroupBox*>())
    frames << box->title();
  frames.sort();
  EXPECT_EQ(frames, (QStringList{"IP 監視方式", "SMTP 郵件伺服器", "Tarvelle 帳號設定", "ㄧ般"}));
  // Frames stand behind the controls they frame.
  QObjectList children = settings.children();
  EXPECT_LT(children.indexOf(settings.findChildren<QGroupBox*>().last()),
            children.indexOf(settings.Control(settings_dialog_ids::kUpdateOnline)));

  namespace ids = main_window_ids;
  TemplateDialog main(ids::kTemplate);
  for (int id :
       {ids::kAdd, ids::kEdit, ids::kDelete, ids::kNotifyNow, ids::kSettings, ids::kHelp}) {
    auto* button = main.ControlAs<HoverButton>(id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_TRUE(button->HasButtonIcon()) << id;
  }
  EXPECT_NE(main.ControlAs<QTreeView>(ids::kGroupList), nullptr);
  EXPECT_TRUE(main.ControlAs<QLineEdit>(ids::kAddress)->isReadOnly());
  EXPECT_EQ(main.ControlAs<QLabel>(ids::kCountdown)->text().toStdString(),
            "距離下次更新還有 0 秒...");

  TemplateDialog editor(mail_group_dialog_ids::kTemplate);
  EXPECT_TRUE(editor.Control(mail_group_dialog_ids::kServer)->isHidden());
  const ControlTemplate* hint = editor.Template().controls.data() + 16;
  EXPECT_EQ(hint->text,
            "您可以在訊息內容中加入以下變數，包括： \n<!--IP--!>, <!--TIME--!>, <!--DATE--!>");
  // Shown as text, not taken for markup.
  auto labels = editor.findChildren<QLabel*>();
  EXPECT_EQ(labels.back()->textFormat(), Qt::PlainText);
}

TEST(TemplatePlacement, TabOrderFollowsTheTemplate) {
  TemplateDialog editor(mail_group_dialog_ids::kTemplate);
  std::vector<int> order;
  QWidget* first = editor.Control(mail_group_dialog_ids::kName);
  QWidget* w = first;
  do {
    order.push_back(ControlId(*w));
    w = w->nextInFocusChain();
    while (w != first && (w->focusPolicy() & Qt::TabFocus) == 0)
      w = w->nextInFocusChain();
  } while (w != first && order.size() < 20);
  using namespace mail_group_dialog_ids;
  EXPECT_EQ(order, (std::vector<int>{kName, kServer, kSender, kRecipients, kSubject, kBody,
                                     standard_ids::kOk, standard_ids::kCancel}));

  // Only the first radio of the group is a tab stop.
  TemplateDialog settings(settings_dialog_ids::kTemplate);
  EXPECT_TRUE(settings.Control(settings_dialog_ids::kMethodLocal)->focusPolicy() & Qt::TabFocus);
  EXPECT_FALSE(settings.Control(settings_dialog_ids::kMethodRouteTrace)->focusPolicy() &
               Qt::TabFocus);
}

TEST(TemplatePlacement, EnterInTheRecipientsPressesOkButStartsALineInTheBody) {
  TemplateDialog editor(mail_group_dialog_ids::kTemplate);
  editor.show();
  QSignalSpy accepted(&editor, &QDialog::accepted);
  auto* body = editor.ControlAs<QPlainTextEdit>(mail_group_dialog_ids::kBody);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(body, &enter);
  EXPECT_EQ(accepted.count(), 0);
  EXPECT_EQ(body->toPlainText(), "\n");
  QApplication::sendEvent(editor.Control(mail_group_dialog_ids::kRecipients), &enter);
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_EQ(editor.ControlAs<QPlainTextEdit>(mail_group_dialog_ids::kRecipients)->toPlainText(),
            "");
}

TEST(Pictures, EveryPictureIsThereAndUnknownNumbersHaveNone) {
  for (int id : {kIconProgram, kIconLogo, kIconAdd, kIconEdit, kIconDelete, kIconHelp,
                 kIconSettings, kIconNotify}) {
    EXPECT_FALSE(AppIcon(id).pixmap(24, 24).isNull()) << id;
  }
  EXPECT_TRUE(AppIcon(999).isNull());
  EXPECT_FALSE(ListBackground().isNull());
}

TEST(TemplatePlacement, BadTemplatesAreRefusedWithAReason) {
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {"[", "not a template"},
      {R"({"size": [10]})", "size"},
      {R"({"size": [10, 10], "controls": [{"kind": "slider", "rect": [0,0,1,1]}]})", "slider"},
      {R"({"size": [10, 10], "controls": [{"kind": "edit", "rect": [0,0,1]}]})", "rect"},
      {R"({"size": [10, 10], "controls": [{"kind": "edit", "rect": [0,0,1,1], "styles": ["x"]}]})",
       "unknown style"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseDialogTemplate(c.json, error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace tarvelle
