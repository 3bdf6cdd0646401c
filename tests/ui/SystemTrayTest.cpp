#include "4-ui/SystemTray.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

#include "4-ui/AppPictures.h"

namespace tarvelle {
namespace {

class SystemTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tray.AddToTray(QString::fromUtf8(kTrayTip), AppIcon(kIconProgram)));
    window.setGeometry(120, 80, 300, 200);
  }
  SystemTray tray;
  QWidget window;
};

TEST_F(SystemTrayTest, IconCarriesTheTwoLineTip) {
  ASSERT_NE(tray.Icon(), nullptr);
  EXPECT_EQ(tray.Icon()->toolTip().toStdString(), "Tarvelle\n雙擊滑鼠左鍵開啟視窗");
  EXPECT_EQ(tray.Icon()->toolTip().split('\n').size(), 2);
  EXPECT_FALSE(tray.Icon()->icon().isNull());
  EXPECT_TRUE(tray.Icon()->isVisible());
}

TEST_F(SystemTrayTest, WatchingIpv6TheTipNamesBothAddresses) {
  struct Case {
    std::string address, address6;
    bool watch;
    std::string tip;
  };
  const Case cases[] = {
      {"203.0.113.5", "2001:db8::5", false, kTrayTip},
      {"", "", false, kTrayTip},
      {"203.0.113.5", "2001:db8:4006:812:1a2b:3c4d:5e6f:7a8b", true,
       "Tarvelle\nIPv4：203.0.113.5\nIPv6：2001:db8:4006:812:1a2b:3c4d:5e6f:7a8b\n"
       "雙擊滑鼠左鍵開啟視窗"},
      {"203.0.113.5", "", true,
       "Tarvelle\nIPv4：203.0.113.5\nIPv6：尚未取得\n雙擊滑鼠左鍵開啟視窗"},
      {"", "", true, "Tarvelle\nIPv4：尚未取得\nIPv6：尚未取得\n雙擊滑鼠左鍵開啟視窗"},
  };
  for (const Case& c : cases) {
    tray.SetTip(TrayTip(c.address, c.address6, c.watch));
    EXPECT_EQ(tray.Icon()->toolTip().toStdString(), c.tip) << c.address6 << " " << c.watch;
  }
  SystemTray notYetAdded;
  notYetAdded.SetTip(QStringLiteral("x"));  // no icon to carry it: nothing happens
  EXPECT_EQ(notYetAdded.Icon(), nullptr);
}

TEST_F(SystemTrayTest, ClicksWithoutAWindowDoNothing) {
  tray.HandleActivation(QSystemTrayIcon::DoubleClick);  // no window yet
  tray.HandleActivation(QSystemTrayIcon::Context);
  EXPECT_EQ(tray.Menu(), nullptr);
}

TEST_F(SystemTrayTest, DoubleClickBringsTheHiddenWindowBackWhereItWas) {
  tray.SetMainWindow(&window);
  window.show();
  QRect before = window.geometry();
  window.hide();
  EXPECT_FALSE(window.isVisible());
  tray.HandleActivation(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.geometry(), before);
  // Already visible: stays where it is.
  tray.HandleActivation(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(window.geometry(), before);
  // A tray's single click (all a StatusNotifierItem tray sends) shows it too, and never hides it.
  window.hide();
  tray.HandleActivation(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.geometry(), before);
  tray.HandleActivation(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(SystemTrayTest, OtherActivationsDoNothing) {
  tray.SetMainWindow(&window);
  for (auto reason : {QSystemTrayIcon::Unknown, QSystemTrayIcon::MiddleClick}) {
    tray.HandleActivation(reason);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(tray.Menu(), nullptr);
  }
}

TEST_F(SystemTrayTest, RightButtonOpensTheExitMenuAtTheMouse) {
  tray.SetMainWindow(&window);
  QSignalSpy exit(&tray, &SystemTray::ExitRequested);
  QCursor::setPos(200, 150);
  tray.HandleActivation(QSystemTrayIcon::Context);
  QMenu* menu = tray.Menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), "結束");
  EXPECT_EQ(menu->pos(), QCursor::pos());
  EXPECT_EQ(exit.count(), 0);

  menu->actions()[0]->trigger();
  EXPECT_EQ(exit.count(), 1);
  menu->close();  // clicking elsewhere closes it without effect
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(tray.Menu(), nullptr);
  EXPECT_EQ(exit.count(), 1);
}

}  // namespace
}  // namespace tarvelle
