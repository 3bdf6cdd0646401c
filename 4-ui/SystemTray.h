#pragma once
// SystemTray: the program's icon in the desktop's tray, with its tip (TrayTip). A double-click
// brings the main window back at its previous size and position and in front; so does a single
// click (what a StatusNotifierItem tray reports, as it never reports a double-click; both ending in
// "shown", an XEmbed tray's click before its double-click toggles nothing). The right button opens
// a one-item menu "結束" at the mouse position. The icon goes away with the object, so no stale
// icon stays behind.
//
// When no tray is there (a desktop without one, or a login before the panel starts), the icon is
// still asked for and shows up as soon as a tray appears; TrayAvailable() tells the main window
// whether hiding on minimise would leave the user without a way back.
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>
#include <string>

namespace tarvelle {

inline constexpr char kTrayTip[] = "Tarvelle\n雙擊滑鼠左鍵開啟視窗";

// The icon's tip: kTrayTip while the IPv6 address is not watched; with it watched, a line for
// each address ("尚未取得" for one not known yet) between the name and the hint, so both can be
// read without opening the window.
QString TrayTip(const std::string& address, const std::string& address6, bool watchIpv6);

class SystemTray : public QObject {
  Q_OBJECT
 public:
  SystemTray();
  ~SystemTray() override;

  // Puts the icon in the tray (or asks for it to appear there once a tray exists). False only
  // when the icon could not be made at all.
  bool AddToTray(const QString& tip, const QIcon& icon);

  // What the user's action on the icon does, as the tray reports it: a click or double-click
  // shows the main window, the context click opens the menu, anything else does nothing. Without
  // a main window nothing happens.
  void HandleActivation(QSystemTrayIcon::ActivationReason reason);
  // Brings the main window back at its previous size and position, in front.
  void ShowMainWindow();

  void SetMainWindow(QWidget* window) { mainWindow_ = window; }
  // Replaces the tip given to AddToTray; nothing before the icon exists.
  void SetTip(const QString& tip);
  bool TrayAvailable() const;
  QSystemTrayIcon* Icon() const { return icon_.get(); }
  // The menu HandleActivation showed last; null when none is open.
  QMenu* Menu() const { return menu_; }

 signals:
  // The menu's "結束" was chosen: the application ends.
  void ExitRequested();
  // A tray appeared after the icon had been asked for without one.
  void TrayAppeared();

 private:
  void OpenMenu(QWidget& window);

  std::unique_ptr<QSystemTrayIcon> icon_;
  QPointer<QWidget> mainWindow_;
  QPointer<QMenu> menu_;
};

}  // namespace tarvelle
