// The mail group editor on its own: the caption and preset texts of a new group, an edited group's
// texts, the body's line breaks stored as CR LF, and what Enter does in its multi-line boxes.
#include "4-ui/windows/MailGroupDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "2-notify/MessageComposition.h"
#include "4-ui/ids/MailGroupDialogIds.h"

namespace tarvelle {
namespace {

using namespace mail_group_dialog_ids;

TEST(MailGroupEditor, NewAndEditModesAndLineBreaksStoredAsCrLf) {
  MailGroupDialog editor;
  editor.ShowValues();
  EXPECT_EQ(editor.windowTitle().toStdString(), "新增郵件帳號");
  auto* body = editor.ControlAs<QPlainTextEdit>(kBody);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->blockCount(), 7);
  EXPECT_FALSE(body->toPlainText().contains(QChar('\r')));
  EXPECT_EQ(editor.ControlAs<QLineEdit>(kSubject)->text().toStdString(), "IP更新通知");
  for (int id : {kName, kServer, kSender})
    EXPECT_TRUE(editor.ControlAs<QLineEdit>(id)->text().isEmpty()) << id;
  EXPECT_FALSE(editor.Control(kServer)->isVisibleTo(&editor));

  // Unchanged, the body comes back byte for byte; a typed line break becomes CR LF.
  editor.TakeValues();
  EXPECT_EQ(editor.group.body, std::string(kNewGroupBody));
  body->setPlainText(QStringLiteral("one\ntwo"));
  editor.ControlAs<QLineEdit>(kName)->setText(QStringLiteral("Home"));
  editor.accept();
  EXPECT_EQ(editor.group.body, "one\r\ntwo");
  EXPECT_EQ(editor.group.name, "Home");
  EXPECT_EQ(editor.result(), QDialog::Accepted);
}

TEST(MailGroupEditor, EnterInTheRecipientsPressesOkAndInTheBodyStartsALine) {
  for (int box : {kRecipients, kBody}) {
    MailGroupDialog editor;
    editor.title = kEditGroupCaption;
    editor.group.body = "a\r\nb";
    bool accepted = false;
    QTimer::singleShot(0, [&] {
      auto* edit = editor.ControlAs<QPlainTextEdit>(box);
      edit->setFocus();
      edit->moveCursor(QTextCursor::End);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      QApplication::sendEvent(edit, &press);
      if (editor.isVisible())
        editor.reject();
    });
    accepted = editor.exec() == QDialog::Accepted;
    EXPECT_EQ(editor.windowTitle().toStdString(), kEditGroupCaption);
    if (box == kRecipients) {
      EXPECT_TRUE(accepted);
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_EQ(editor.ControlAs<QPlainTextEdit>(box)->toPlainText().toStdString(), "a\nb\n");
    }
  }
}

}  // namespace
}  // namespace tarvelle
