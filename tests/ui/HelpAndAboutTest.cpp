#include "4-ui/HelpAndAbout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "4-ui/TemplateDialog.h"
#include "4-ui/ids/AboutDialogIds.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;

// Runs `act` on the active modal widget once the modal loop has started.
void WhenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
}

TEST(Help, PageIsFoundBesideTheProgramFirstThenInTheDataFolder) {
  test::TempDir dir;
  fs::create_directories(dir.Path() / "bin");
  fs::create_directories(dir.Path() / "share" / "tarvelle");
  fs::path program = dir.Path() / "bin" / "tarvelle";
  std::vector<fs::path> folders = HelpFolders(program);
  ASSERT_GE(folders.size(), 3u);
  EXPECT_EQ(folders[0], dir.Path() / "bin");
  EXPECT_EQ(folders[1], dir.Path() / "share" / "tarvelle");

  EXPECT_EQ(FindHelpPage(folders), fs::path());
  test::WriteFile(dir.Path() / "share" / "tarvelle" / "Tarvelle.html", "data");
  EXPECT_EQ(FindHelpPage(folders), dir.Path() / "share" / "tarvelle" / "Tarvelle.html");
  test::WriteFile(dir.Path() / "bin" / "Tarvelle.html", "beside");
  EXPECT_EQ(FindHelpPage(folders), dir.Path() / "bin" / "Tarvelle.html");
}

// Receives what the desktop would have opened.
class OpenedFiles : public QObject {
  Q_OBJECT
 public:
  OpenedFiles() { QDesktopServices::setUrlHandler("file", this, "Open"); }
  ~OpenedFiles() override { QDesktopServices::unsetUrlHandler("file"); }
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls.push_back(url); }
};

TEST(Help, OpensThePageInTheBrowserEachTimeAndNothingWhenItIsMissing) {
  OpenedFiles opened;
  test::TempDir dir;
  OpenHelp({dir.Path()});
  EXPECT_TRUE(opened.urls.isEmpty());
  test::WriteFile(dir.Path() / "Tarvelle.html", "<html></html>");
  OpenHelp({dir.Path()});
  OpenHelp({dir.Path()});
  ASSERT_EQ(opened.urls.size(), 2);
  EXPECT_EQ(opened.urls[0],
            QUrl::fromLocalFile(QString::fromStdString((dir.Path() / "Tarvelle.html").string())));
}

TEST(Help, TheBuiltPageLiesBesideTheDesktopProgramAndCoversThePlaceholders) {
  std::string page = test::ReadFile(fs::path(TARVELLE_UI_BINARY_DIR) / "Tarvelle.html");
  for (const char* text : {"&lt;!--IP--!&gt;", "&lt;!--IP6--!&gt;", "同時監看 IPv6 位址", "CGNAT",
                           "&lt;!--TIME--!&gt;", "&lt;!--DATE--!&gt;", "tarvelle-cli", "新增(A)",
                           "設定(S)", "IP 監視方式", "結束", "charset=\"utf-8\""}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
}

TEST(About, ShowsTheVersionAndClosesWithOkOrEsc) {
  TemplateDialog about(about_dialog_ids::kTemplate);
  EXPECT_EQ(about.windowTitle().toStdString(), "關於");
  QStringList texts;
  for (QLabel* label : about.findChildren<QLabel*>())
    texts << label->text();
  EXPECT_TRUE(texts.contains("Tarvelle Version 1.0"));
  EXPECT_EQ(about.ControlAs<QPushButton>(about_dialog_ids::kOk)->text().toStdString(), "確定(&O)");

  WhenModal([](QWidget* modal) {
    ASSERT_NE(modal, nullptr);
    qobject_cast<QPushButton*>(FindControl(*modal, about_dialog_ids::kOk))->click();
  });
  EXPECT_EQ(about.exec(), QDialog::Accepted);

  WhenModal([](QWidget* modal) {
    ASSERT_NE(modal, nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(modal, &escape);
  });
  EXPECT_EQ(about.exec(), QDialog::Rejected);

  WhenModal([](QWidget* modal) {
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->windowTitle().toStdString(), "關於");
    modal->close();
  });
  ShowAboutBox(nullptr);
}

TEST(MessageBox, WarningWithOkAndTheProgramName) {
  bool seen = false;
  WhenModal([&seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Tarvelle");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->text().toStdString(), "請輸入整數。");
    seen = true;
    box->button(QMessageBox::Ok)->click();
  });
  ShowMessageBox(nullptr, QStringLiteral("請輸入整數。"));
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace tarvelle

#include "HelpAndAboutTest.moc"
