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

namespace tarvelle {
namespace {

TEST(MailGroupEditor, NewAndEditModesAndLineBreaksStoredAsCrLf) {
  MailGroupDialog editor;
  editor.DoDataExchange(true);
  EXPECT_EQ(editor.windowTitle().toStdString(), "新增郵件帳號");
  auto* body = editor.ControlAs<QPlainTextEdit>(1011);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->blockCount(), 7);
  EXPECT_FALSE(body->toPlainText().contains(QChar('\r')));
  EXPECT_EQ(editor.ControlAs<QLineEdit>(1010)->text().toStdString(), "IP更新通知");
  for (int id : {1058, 1006, 1007})
    EXPECT_TRUE(editor.ControlAs<QLineEdit>(id)->text().isEmpty()) << id;
  EXPECT_FALSE(editor.Control(1006)->isVisibleTo(&editor));

  // Unchanged, the body comes back byte for byte; a typed line break becomes CR LF.
  editor.DoDataExchange(false);
  EXPECT_EQ(editor.body, std::string(kNewGroupBody));
  body->setPlainText(QStringLiteral("one\ntwo"));
  editor.ControlAs<QLineEdit>(1058)->setText(QStringLiteral("Home"));
  editor.accept();
  EXPECT_EQ(editor.body, "one\r\ntwo");
  EXPECT_EQ(editor.name, "Home");
  EXPECT_EQ(editor.result(), QDialog::Accepted);
}

TEST(MailGroupEditor, EnterInTheRecipientsPressesOkAndInTheBodyStartsALine) {
  for (int box : {1008, 1011}) {
    MailGroupDialog editor;
    editor.title = kEditGroupCaption;
    editor.body = "a\r\nb";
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
    if (box == 1008) {
      EXPECT_TRUE(accepted);
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_EQ(editor.ControlAs<QPlainTextEdit>(box)->toPlainText().toStdString(), "a\nb\n");
    }
  }
}

}  // namespace
}  // namespace tarvelle
