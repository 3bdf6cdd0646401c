#include "5-desktop/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "1-core/ConfigFolder.h"

namespace tarvelle {
namespace {

constexpr int kConnectMs = 2000;
constexpr char kShowCommand[] = "show\n";

std::string Local(const QString& path) {
  return path.toLocal8Bit().toStdString();
}

// A folder of ours alone: owned by us, not a link, writable by nobody else.
bool OursAlone(const QString& path) {
  struct stat info {};
  return ::lstat(Local(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

// Makes the folder and any missing folder above it, each 0700.
void MakePrivateFolders(const std::filesystem::path& folder) {
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder) {
    made /= part;
    ::mkdir(made.c_str(), 0700);
  }
}

}  // namespace

QString SingleInstance::RuntimeFolder(const QString& tmpRoot) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0) {
    QString folder = QString::fromLocal8Bit(runtime);
    if (OursAlone(folder))
      return folder;
  }
  QString folder = tmpRoot + QStringLiteral("/tarvelle-%1").arg(::getuid());
  ::mkdir(Local(folder).c_str(), 0700);
  if (OursAlone(folder))
    return folder;
  // Someone else made it, or made it open to all: a place of our own beside the settings.
  std::optional<std::filesystem::path> config = UserConfigFolder();
  if (!config)
    return {};
  std::filesystem::path own = *config / "Vellumcraft" / "Tarvelle" / "runtime";
  MakePrivateFolders(own);
  folder = QString::fromLocal8Bit(own.c_str());
  return OursAlone(folder) ? folder : QString();
}

void SingleInstance::ProvideRuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0)
    return;
  QString folder = RuntimeFolder();
  struct stat info {};
  if (!folder.isEmpty() && ::lstat(Local(folder).c_str(), &info) == 0 && (info.st_mode & 077) == 0)
    ::setenv("XDG_RUNTIME_DIR", Local(folder).c_str(), 1);
}

SingleInstance::SingleInstance(const QString& tmpRoot) {
  QString folder = RuntimeFolder(tmpRoot);
  if (folder.isEmpty()) {
    error_ = QStringLiteral("no private folder for the single-instance lock");
  } else {
    QString base = folder + QStringLiteral("/tarvelle-%1").arg(::getuid());
    lockPath_ = base + QStringLiteral(".lock");
    socketPath_ = base + QStringLiteral(".socket");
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

SingleInstance::Claimed SingleInstance::Claim() {
  if (lockPath_.isEmpty())
    return Claimed::NoLock;
  lock_ =
      UniqueFd(::open(Local(lockPath_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  int error = errno;
  if (lock_ && ::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
    error = errno;
    lock_.Reset();
    if (error == EWOULDBLOCK)
      return Claimed::Taken;
  }
  if (!lock_) {
    error_ = lockPath_ + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    return Claimed::NoLock;
  }
  // The lock decides; a socket left by a copy that died is ours to replace.
  QLocalServer::removeServer(socketPath_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(socketPath_);
  return Claimed::Mine;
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
