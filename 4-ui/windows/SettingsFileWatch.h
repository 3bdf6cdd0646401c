#pragma once
// Tells when the settings file may have changed on disk, whoever changed it. Writes replace the
// file by a rename, so the folder is watched as well as the file (or, before the folder exists,
// the nearest folder above it that does), and a burst of changes is reported once, a moment after
// it ends. The program's own writes are reported too: receivers
// compare what they hold with what the file says.
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>

namespace tarvelle {

class SettingsFileWatch final : public QObject {
  Q_OBJECT
 public:
  explicit SettingsFileWatch(const std::filesystem::path& file, QObject* parent = nullptr);

 signals:
  void Changed();

 private:
  void OnPathChanged();
  void Arm();

  QString file_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
};

}  // namespace tarvelle
