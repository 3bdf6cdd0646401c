#include "5-desktop/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>

namespace tarvelle {
namespace {

constexpr int kConnectMs = 2000;
constexpr char kShowCommand[] = "show\n";

// A folder of ours only: owned by us, not a link, not open to others.
bool PrivateFolder(const QString& path) {
  struct stat info {};
  return ::lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

QString SingleInstance::RuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0)
    return QString::fromLocal8Bit(runtime);
  QString folder = QStringLiteral("/tmp/tarvelle-%1").arg(::getuid());
  ::mkdir(folder.toLocal8Bit().constData(), 0700);
  return folder;
}

void SingleInstance::ProvideRuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0)
    return;
  QString folder = RuntimeFolder();
  if (PrivateFolder(folder))
    ::setenv("XDG_RUNTIME_DIR", folder.toLocal8Bit().constData(), 1);
}

SingleInstance::SingleInstance() {
  QString folder = RuntimeFolder();
  QString base = folder + QStringLiteral("/tarvelle-%1").arg(::getuid());
  lockPath_ = base + QStringLiteral(".lock");
  socketPath_ = base + QStringLiteral(".socket");
  if (!PrivateFolder(folder)) {
    lockPath_.clear();  // someone else's folder: no lock and no socket there
  }
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        // One short command; anything longer is not from a copy of this program.
        if (peer->canReadLine() && peer->readLine(64) == kShowCommand)
          emit ShowRequested();
        peer->disconnectFromServer();
      });
    }
  });
}

bool SingleInstance::Claim() {
  if (lockPath_.isEmpty())
    return true;
  lock_ = UniqueFd(
      ::open(lockPath_.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock_)
    return true;
  if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0)
    return errno != EWOULDBLOCK;
  // The lock decides; a socket left by a copy that died is ours to replace.
  QLocalServer::removeServer(socketPath_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(socketPath_);
  return true;
}

bool SingleInstance::AskRunningCopyToShow() {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kConnectMs))
    return false;
  socket.write(kShowCommand);
  return socket.waitForBytesWritten(kConnectMs);
}

}  // namespace tarvelle
