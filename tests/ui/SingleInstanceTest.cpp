// The desktop program's single-instance lock when another local user prepared its folder first:
// with XDG_RUNTIME_DIR unset (or naming a folder open to all), a /tmp/tarvelle-UID that is open to
// all, someone else's, or a link is passed over for a private folder of the user's own, and the
// lock still lets exactly one copy run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "5-desktop/SingleInstance.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

// Sets an environment variable (or unsets it, for nullptr) until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SingleInstance, AFolderAnotherUserPreparedNeverSwitchesTheLockOff) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "makes folders owned by another user";
  using Prepare = std::function<void(const std::filesystem::path& planted)>;
  struct Case {
    const char* what;
    Prepare prepare;
    bool runtimeOpenToAll;  // XDG_RUNTIME_DIR names a folder open to all, rather than unset
  };
  const Case cases[] = {
      {"open to all",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p);
         ::chmod(p.c_str(), 0777);
       },
       false},
      {"another user's",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p);
         ::chown(p.c_str(), 65534, 65534);
       },
       false},
      {"a link to another user's folder",
       [](const std::filesystem::path& p) {
         std::filesystem::path theirs = p.parent_path() / "theirs";
         std::filesystem::create_directory(theirs);
         ::chown(theirs.c_str(), 65534, 65534);
         std::filesystem::create_directory_symlink(theirs, p);
       },
       false},
      {"open to all, and XDG_RUNTIME_DIR names one open to all too",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p);
         ::chmod(p.c_str(), 0777);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::filesystem::path tmp = dir.File("tmp");
    std::filesystem::create_directory(tmp);
    ::chmod(tmp.c_str(), 01777);
    const std::filesystem::path planted = tmp / ("tarvelle-" + std::to_string(::getuid()));
    c.prepare(planted);
    std::filesystem::path open = dir.File("open-runtime");
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0777);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtimeOpenToAll ? open.c_str() : nullptr);
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config").c_str());
    const QString tmpRoot = QString::fromStdString(tmp.string());

    const std::string folder = SingleInstance::RuntimeFolder(tmpRoot).toStdString();
    EXPECT_EQ(folder, dir.File("config/Vellumcraft/Tarvelle/runtime").string());
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());

    SingleInstance first(tmpRoot);
    SingleInstance second(tmpRoot);
    EXPECT_EQ(first.Claim(), SingleInstance::Claimed::Mine);
    EXPECT_EQ(second.Claim(), SingleInstance::Claimed::Taken);
    EXPECT_TRUE(std::filesystem::is_empty(planted)) << "nothing was put in the planted folder";
  }
}

// No private folder anywhere: the program is told, and never runs as if it were the only copy.
TEST(SingleInstance, NoPrivateFolderIsSaidNeverIgnored) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "makes folders owned by another user";
  test::TempDir dir;
  const std::filesystem::path planted = dir.File("tarvelle-" + std::to_string(::getuid()));
  std::filesystem::create_directory(planted);
  ::chmod(planted.c_str(), 0777);
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", "relative/is/no/folder");
  ScopedEnv home("HOME", nullptr);
  SingleInstance instance(QString::fromStdString(dir.File("").string()));
  EXPECT_EQ(instance.Claim(), SingleInstance::Claimed::NoLock);
  EXPECT_FALSE(instance.Error().isEmpty());
}

}  // namespace
}  // namespace tarvelle
