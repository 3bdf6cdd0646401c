#pragma once
// Desktop notifications through the desktop's notification service: the freedesktop interface
// org.freedesktop.Notifications on the session bus, called straight through Qt's D-Bus module, so
// they show with or without a tray icon. Each one is titled "Tarvelle", carries the program's
// installed icon ("tarvelle") and its desktop entry, asks for no sound and goes after six seconds.
//
// Sending never waits: the call goes out asynchronously and its answer is dropped. It never fails
// where anyone could see it either: without a session bus, or without a notification service on
// it, nothing is shown, nothing is asked and nothing is logged. The session bus is first reached
// at the first notification, not when the program starts. A notifier that goes while calls are
// still unanswered (the program ending right after a check, AutoExit) waits for their answers, at
// most kNotificationCallLimitMs: a call still queued when the program ends would be lost.
#include <QDBusPendingCall>
#include <QString>
#include <vector>

namespace tarvelle {

inline constexpr char kNotificationTitle[] = "Tarvelle";
inline constexpr char kNotificationIcon[] = "tarvelle";
inline constexpr char kNotificationDesktopEntry[] = "com.vellumcraft.Tarvelle";
inline constexpr int kNotificationTimeoutMs = 6000;
inline constexpr int kNotificationCallLimitMs = 2000;

class DesktopNotifier {
 public:
  DesktopNotifier() = default;
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Shows `body` (plain text; the characters markup would take are escaped).
  void Notify(const QString& body);

  // Sends to the bus at `address` (a D-Bus address) from now on in place of the session bus: a
  // test's own bus. An address nothing answers at is a bus that is not there.
  void UseBus(const QString& address);

 private:
  QString connectionName_;  // empty: the session bus
  std::vector<QDBusPendingCall> unanswered_;
};

}  // namespace tarvelle
