#include "4-ui/SystemTray.h"

#include <QCursor>
#include <QTimer>
#include <QWidget>

namespace tarvelle {
namespace {

constexpr int kTrayWatchMs = 2000;  // how often to look for a tray that was missing
constexpr char kAddressUnknown[] = "尚未取得";

QString AddressText(const std::string& address) {
  return QString::fromStdString(address.empty() ? std::string(kAddressUnknown) : address);
}

}  // namespace

QString TrayTip(const std::string& address, const std::string& address6, bool watchIpv6) {
  QString tip = QString::fromUtf8(kTrayTip);
  if (!watchIpv6)
    return tip;
  // Between the name and the hint.
  tip.insert(tip.indexOf(QChar('\n')), QStringLiteral("\nIPv4：") + AddressText(address) +
                                           QStringLiteral("\nIPv6：") + AddressText(address6));
  return tip;
}

SystemTray::SystemTray() = default;

SystemTray::~SystemTray() {
  if (icon_)
    icon_->hide();
  delete menu_;
}

bool SystemTray::AddToTray(const QString& tip, const QIcon& icon) {
  icon_ = std::make_unique<QSystemTrayIcon>(icon);
  icon_->setToolTip(tip);
  connect(icon_.get(), &QSystemTrayIcon::activated, this, &SystemTray::HandleActivation);
  icon_->show();
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Qt puts the icon in a tray that starts later; this only tells the window when it happens.
    auto* watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this, watch] {
      if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
      watch->deleteLater();
      if (icon_) {
        icon_->hide();
        icon_->show();
      }
      emit TrayAppeared();
    });
    watch->start(kTrayWatchMs);
  }
  return true;
}

void SystemTray::SetTip(const QString& tip) {
  if (icon_)
    icon_->setToolTip(tip);
}

bool SystemTray::TrayAvailable() const {
  return icon_ != nullptr && QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTray::HandleActivation(QSystemTrayIcon::ActivationReason reason) {
  QWidget* window = mainWindow_;
  if (window == nullptr)
    return;
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Trigger:
      ShowMainWindow();
      break;
    case QSystemTrayIcon::Context:
      OpenMenu(*window);
      break;
    default:
      break;
  }
}

void SystemTray::ShowMainWindow() {
  QWidget* window = mainWindow_;
  if (window == nullptr)
    return;
  // show() keeps the size and position the window had when it was hidden.
  window->show();
  if (window->isMinimized())
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->raise();
  window->activateWindow();
}

void SystemTray::OpenMenu(QWidget& window) {
  delete menu_;
  menu_ = new QMenu(&window);
  menu_->setAttribute(Qt::WA_DeleteOnClose);
  QAction* exit = menu_->addAction(QStringLiteral("結束"));
  connect(exit, &QAction::triggered, this, &SystemTray::ExitRequested);
  window.activateWindow();
  menu_->popup(QCursor::pos());
}

}  // namespace tarvelle
