#include "4-ui/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <atomic>

namespace tarvelle {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";

// The body is read as markup by most services: what would be taken for it is escaped.
QString Escaped(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  return escaped;
}

}  // namespace

DesktopNotifier::~DesktopNotifier() {
  // Each call ends by kNotificationCallLimitMs; they wait side by side.
  for (QDBusPendingCall& call : unanswered_)
    call.waitForFinished();
  if (!connectionName_.isEmpty())
    QDBusConnection::disconnectFromBus(connectionName_);
}

void DesktopNotifier::UseBus(const QString& address) {
  static std::atomic<int> made{0};
  if (!connectionName_.isEmpty())
    QDBusConnection::disconnectFromBus(connectionName_);
  connectionName_ = QStringLiteral("tarvelle-notifications-%1").arg(++made);
  QDBusConnection::connectToBus(address, connectionName_);
}

void DesktopNotifier::Notify(const QString& body) {
  QDBusConnection bus =
      connectionName_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName_);
  if (!bus.isConnected())
    return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                     QString::fromLatin1(kService), QStringLiteral("Notify"));
  const QVariantMap hints{
      {QStringLiteral("suppress-sound"), true},
      {QStringLiteral("desktop-entry"), QString::fromLatin1(kNotificationDesktopEntry)},
  };
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  call << QString::fromUtf8(kNotificationTitle) << 0u << QString::fromLatin1(kNotificationIcon)
       << QString::fromUtf8(kNotificationTitle) << Escaped(body) << QStringList() << hints
       << static_cast<qint32>(kNotificationTimeoutMs);
  // Nobody waits for the answer: an error (no service) is dropped with it.
  std::erase_if(unanswered_, [](const QDBusPendingCall& sent) { return sent.isFinished(); });
  unanswered_.push_back(bus.asyncCall(call, kNotificationCallLimitMs));
}

}  // namespace tarvelle
