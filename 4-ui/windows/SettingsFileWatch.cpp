#include "4-ui/windows/SettingsFileWatch.h"

#include <QFileInfo>

namespace tarvelle {
namespace {

constexpr int kSettleMs = 200;

}  // namespace

SettingsFileWatch::SettingsFileWatch(const std::filesystem::path& file, QObject* parent)
    : QObject(parent), file_(QString::fromStdString(file.string())) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] {
    Arm();
    emit Changed();
  });
  Arm();
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SettingsFileWatch::OnPathChanged);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
          &SettingsFileWatch::OnPathChanged);
}

void SettingsFileWatch::Arm() {
  // A rename put a new file under the name, or a folder on the way appeared: watch what is there.
  QStringList wanted;
  QString folder = QFileInfo(file_).absolutePath();
  while (!QFileInfo::exists(folder) && folder != QFileInfo(folder).absolutePath())
    folder = QFileInfo(folder).absolutePath();
  if (QFileInfo::exists(folder))
    wanted << folder;
  if (QFileInfo::exists(file_))
    wanted << file_;
  QStringList watched = watcher_.files() + watcher_.directories();
  if (!watched.isEmpty())
    watcher_.removePaths(watched);
  if (!wanted.isEmpty())
    watcher_.addPaths(wanted);
}

void SettingsFileWatch::OnPathChanged() {
  settle_.start();
}

}  // namespace tarvelle
