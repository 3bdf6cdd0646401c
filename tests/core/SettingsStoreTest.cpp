#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "1-core/AppSettings.h"
#include "1-core/SettingsStore.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(SettingsStore, MissingFileReadsAsDefaults) {
  TempDir dir;
  SettingsStore store(dir.File("none/Settings.reg"));
  AppSettings loaded;
  loaded.currentAddress = "stale";
  loaded.Load(store);
  EXPECT_EQ(loaded, AppSettings{});
  EXPECT_EQ(loaded.interval, 120);
  EXPECT_EQ(loaded.method, 2);
  EXPECT_EQ(loaded.maximumHops, 10);
  EXPECT_EQ(loaded.pingTimeout, 2500);
  EXPECT_EQ(loaded.currentAddress, "");
  EXPECT_FALSE(store.ReadBytes("Email").has_value());
  EXPECT_EQ(store.ReadInt("Version", 0), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("none")));  // reading creates nothing
}

// Runs `body` in `count` processes at once, each given its number; every one must return true.
void RunInProcesses(int count, const std::function<bool(int)>& body) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
      ::_exit(body(i) ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(SettingsStore, SeesWritesOfAnotherCopy) {
  TempDir dir;
  SettingsStore first(dir.File("Settings.reg"));
  SettingsStore second(dir.File("Settings.reg"));
  first.WriteInt("Interval", 5);
  EXPECT_EQ(second.ReadInt("Interval", 0), 5);
  second.WriteText("SMTP", "mail.example.com");
  first.WriteInt("Interval", 6);
  EXPECT_EQ(second.ReadText("SMTP", ""), "mail.example.com");
  EXPECT_EQ(second.ReadInt("Interval", 0), 6);
}

// Several processes write different values at the same time; none of them is lost.
TEST(SettingsStore, RacingWritersLoseNothing) {
  TempDir dir;
  const std::filesystem::path file = dir.File("Settings.reg");
  constexpr int kWriters = 4;
  constexpr int kWrites = 40;
  ASSERT_NO_FATAL_FAILURE(RunInProcesses(kWriters, [&](int w) {
    SettingsStore store(file);
    bool ok = true;
    for (int i = 0; i < kWrites; ++i)
      ok = store.WriteInt("Writer" + std::to_string(w) + "_" + std::to_string(i), i) && ok;
    return ok;
  }));
  SettingsStore store(file);
  SettingsDocument doc = store.ReadAll();
  EXPECT_FALSE(doc.damaged);
  EXPECT_EQ(doc.values.size(), static_cast<std::size_t>(kWriters * kWrites));
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_EQ(store.ReadInt("Writer" + std::to_string(w) + "_" + std::to_string(i), -1), i);
    }
  }
}

TEST(SettingsStore, DamagedFileIsReadAsFarAsPossibleAndKept) {
  TempDir dir;
  const std::string damaged =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\n"
      "\"Interval\"=dword:0000000a\n"
      "\"Website\"=\"unterminated\n"
      "garbage \x01\x02 line\n"
      "\"Method\"=dword:zz\n"
      "\"SMTP\"=\"mail.example.com\"\n";
  WriteFile(dir.File("Settings.reg"), damaged);
  SettingsStore store(dir.File("Settings.reg"));
  EXPECT_TRUE(store.ReadAll().damaged);
  EXPECT_EQ(store.ReadInt("Interval", 0), 10);
  EXPECT_EQ(store.ReadText("Website", "dflt"), "dflt");
  EXPECT_EQ(store.ReadInt("Method", 2), 2);
  EXPECT_EQ(store.ReadText("SMTP", ""), "mail.example.com");

  ASSERT_TRUE(store.WriteInt("Port", 8080));
  ASSERT_FALSE(store.LastDamagedCopy().empty());
  EXPECT_EQ(ReadFile(store.LastDamagedCopy()), damaged);
  EXPECT_FALSE(store.ReadAll().damaged);
  EXPECT_EQ(store.ReadInt("Interval", 0), 10);
  EXPECT_EQ(store.ReadText("SMTP", ""), "mail.example.com");
  EXPECT_EQ(store.ReadInt("Port", 0), 8080);
}

TEST(SettingsStore, ASymlinkedFileStaysALink) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("dotfiles"));
  WriteFile(dir.File("dotfiles/Settings.reg"), "REGEDIT4\n");
  std::filesystem::create_symlink(dir.File("dotfiles/Settings.reg"), dir.File("Settings.reg"));
  SettingsStore store(dir.File("Settings.reg"));
  ASSERT_TRUE(store.WriteInt("Interval", 30));
  ASSERT_TRUE(store.WriteText("SMTP", "mail.example.com"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Settings.reg")));
  EXPECT_EQ(SettingsStore(dir.File("dotfiles/Settings.reg")).ReadInt("Interval", 0), 30);
  EXPECT_EQ(store.ReadText("SMTP", ""), "mail.example.com");
}

// A link that leads nowhere yet (a dotfiles checkout not made yet) is written through: the file is
// created where the link points, and the link stays one.
TEST(SettingsStore, ADanglingLinkIsWrittenThrough) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name -> what it points to
    std::string target;                                      // the file that must get the value
  };
  const Case cases[] = {
      {"relative", {{"Settings.reg", "real.reg"}}, "real.reg"},
      {"absolute, into a missing folder",
       {{"Settings.reg", "@/dotfiles/new/real.reg"}},
       "dotfiles/new/real.reg"},
      {"a chain of two", {{"Settings.reg", "middle.reg"}, {"middle.reg", "end.reg"}}, "end.reg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, to] : c.links) {
      std::string where = to.starts_with('@') ? dir.File(to.substr(2)).string() : to;
      std::filesystem::create_symlink(where, dir.File(name));
    }
    SettingsStore store(dir.File("Settings.reg"));
    ASSERT_TRUE(store.WriteInt("Interval", 30));
    ASSERT_TRUE(store.WriteText("SMTP", "mail.example.com"));
    for (const auto& [name, to] : c.links)
      EXPECT_TRUE(std::filesystem::is_symlink(dir.File(name))) << name;
    SettingsStore target(dir.File(c.target));
    EXPECT_EQ(target.ReadInt("Interval", 0), 30);
    EXPECT_EQ(target.ReadText("SMTP", ""), "mail.example.com");
  }
}

// An editor saving in place truncates the file and writes it afterwards. A write that comes in
// between keeps what the editor then writes, never only its own value, and a read sees it all; a
// file that stays empty is the user's, and a copy of it is kept.
TEST(SettingsStore, AWriteRacingAnInPlaceSaveKeepsTheSavedValues) {
  const std::string header =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\n";
  const std::string saved = header +
                            "\"SMTP\"=\"mail.example.com\"\n"
                            "\"AUTHPWD\"=\"secret\"\n"
                            "\"Email\"=hex:01,00\n";
  struct Case {
    const char* what;
    std::size_t before;  // bytes the editor writes at once after truncating
    bool finishes;       // the editor writes the rest 50 ms later
    bool write;          // a write of "Port" meanwhile, else a read of everything
    std::vector<std::string> expected;
  };
  const std::vector<std::string> saved3 = {"SMTP", "AUTHPWD", "Email"};
  const std::vector<std::string> all = {"SMTP", "AUTHPWD", "Email", "Port"};
  const Case cases[] = {
      {"truncated, written 50 ms later", 0, true, true, all},
      {"cut inside a line, finished 50 ms later", header.size() + 10, true, true, all},
      {"truncated and left empty", 0, false, true, {"Port"}},
      {"truncated, read meanwhile", 0, true, false, saved3},
      {"cut inside a line, read meanwhile", header.size() + 10, true, false, saved3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::filesystem::path file = dir.File("Settings.reg");
    WriteFile(file, saved);
    SettingsStore store(file);
    int editor = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(editor, 0);
    ASSERT_EQ(::write(editor, saved.data(), c.before), static_cast<ssize_t>(c.before));
    std::thread rest([&] {
      if (c.finishes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string_view tail = std::string_view(saved).substr(c.before);
        EXPECT_EQ(::write(editor, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
      }
      ::close(editor);
    });
    // A check reading its settings during the save must see them all, as must a write.
    SettingsDocument read;
    SettingsWriteResult written{SettingsWrite::Written};
    if (c.write)
      written = store.WriteInt("Port", 8080);
    else
      read = store.ReadAll();
    rest.join();
    ASSERT_TRUE(written);
    if (c.write)
      read = store.ReadAll();
    std::vector<std::string> names;
    for (const auto& [name, value] : read.values)
      names.push_back(name);
    EXPECT_EQ(names, c.expected);
    EXPECT_EQ(store.ReadText("AUTHPWD", ""), c.finishes ? "secret" : "");
    if (!c.finishes) {
      ASSERT_FALSE(store.LastDamagedCopy().empty());
      EXPECT_EQ(ReadFile(store.LastDamagedCopy()), "");
    }
  }
}

TEST(SettingsStore, WriteFailureIsAResultNotACrash) {
  TempDir dir;
  WriteFile(dir.File("file"), "x");
  SettingsStore store(dir.File("file/Settings.reg"));  // parent is a file
  EXPECT_FALSE(store.WriteInt("Interval", 1));
  EXPECT_EQ(store.ReadInt("Interval", 3), 3);
}

// A file far larger than any settings file is left alone: rewriting the part that could be read
// would lose the rest.
TEST(SettingsStore, OversizedFileIsNeitherReadNorRewritten) {
  test::TempDir dir;
  SettingsStore store(dir.File("Settings.reg"));
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\n";
  while (text.size() <= 16 * 1024 * 1024)
    text += "\"Filler" + std::to_string(text.size()) + "\"=\"" + std::string(200, 'x') + "\"\n";
  test::WriteFile(store.Path(), text);
  EXPECT_NE(store.ReadError(), "");
  EXPECT_FALSE(store.WriteInt("Interval", 5));
  EXPECT_EQ(std::filesystem::file_size(store.Path()), text.size());
}

// Names of the entries of a folder.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kHeader =
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\n";

// A change computed from the stored value and written in the same hold of the lock: processes
// counting up at once lose no step. A change that asks for nothing leaves the file alone.
TEST(SettingsStore, UpdateReadsChangesAndWritesUnderOneLock) {
  TempDir dir;
  const std::filesystem::path file = dir.File("Settings.reg");
  constexpr int kProcesses = 4;
  constexpr int kSteps = 25;
  ASSERT_NO_FATAL_FAILURE(RunInProcesses(kProcesses, [&](int) {
    SettingsStore store(file);
    bool ok = true;
    for (int i = 0; i < kSteps; ++i) {
      ok = store.Update([](SettingsDocument& doc) {
        const StoredValue* count = doc.Find("Count");
        doc.Set("Count", (count != nullptr ? std::get<std::int32_t>(*count) : 0) + 1);
        return true;
      }) == SettingsWrite::Written &&
           ok;
    }
    return ok;
  }));
  SettingsStore store(file);
  EXPECT_EQ(store.ReadInt("Count", 0), kProcesses * kSteps);

  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  SettingsDocument seen;
  EXPECT_EQ(store.Update([&](SettingsDocument& doc) {
    seen = doc;
    doc.Set("Count", 0);
    return false;
  }),
            SettingsWrite::Unchanged);
  EXPECT_EQ(seen.values.size(), 1u);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(store.ReadInt("Count", 0), kProcesses * kSteps);
}

// Symbolic links planted where the temporary file (once Settings.reg.tmp-PID) and the damaged
// file's copy (Settings.reg.damaged-DATE-TIME) would go lead nowhere: the file they point at is
// never written, and each write still succeeds.
TEST(SettingsStore, TemporaryAndCopyFilesNeverFollowPlantedLinks) {
  TempDir dir;
  const std::filesystem::path file = dir.File("Settings.reg");
  WriteFile(dir.File("victim"), "untouched");
  WriteFile(file, kHeader + "\"Interval\"=dword:0000000a\ngarbage\n");
  std::filesystem::create_symlink(dir.File("victim"),
                                  dir.File("Settings.reg.tmp-" + std::to_string(::getpid())));
  test::PlantDamagedCopyLinks(file, dir.File("victim"));
  SettingsStore store(file);
  ASSERT_TRUE(store.WriteInt("Port", 8080));
  ASSERT_TRUE(store.WriteInt("Port", 8081));
  EXPECT_EQ(ReadFile(dir.File("victim")), "untouched");
  EXPECT_EQ(store.ReadInt("Port", 0), 8081);
  EXPECT_EQ(store.ReadInt("Interval", 0), 10);
  ASSERT_FALSE(store.LastDamagedCopy().empty());
  EXPECT_FALSE(std::filesystem::is_symlink(store.LastDamagedCopy()));
  EXPECT_EQ(ReadFile(store.LastDamagedCopy()), kHeader + "\"Interval\"=dword:0000000a\ngarbage\n");
}

// Writers killed with SIGKILL while they write (a large file, so each write takes a while) leave
// no temporary file, holding the passwords, behind once the next write has run.
TEST(SettingsStore, NoTemporaryOutlivesAKilledWriter) {
  TempDir dir;
  const std::filesystem::path file = dir.File("Settings.reg");
  std::string text = kHeader;
  while (text.size() < 4 * 1024 * 1024)
    text += "\"Filler" + std::to_string(text.size()) + "\"=\"" + std::string(200, 'x') + "\"\n";
  WriteFile(file, text);
  WriteFile(dir.File("Settings.reg.tmp-left-by-a-crash"), "Password");  // as a dead writer left

  int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  int killedWhileStaged = 0;
  for (int round = 0; round < 6; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SettingsStore store(file);
      for (int i = 0;; ++i)
        store.WriteText("Password", "secret" + std::to_string(i));
    }
    // Kill it the moment a temporary name appears (or after 5 s without one).
    bool staged = false;
    char events[4096];
    pollfd pfd{watch, POLLIN, 0};
    while (!staged && ::poll(&pfd, 1, 5000) == 1) {
      ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        auto* event = reinterpret_cast<inotify_event*>(events + at);
        if (event->len > 0 && std::string_view(event->name).find(".tmp-") != std::string::npos)
          staged = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    killedWhileStaged += staged;
  }
  ::close(watch);
  SettingsStore store(file);
  ASSERT_TRUE(store.WriteInt("Interval", 30));
  for (const std::string& name : Entries(dir.Path()))
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  EXPECT_EQ(store.ReadInt("Interval", 0), 30);
  RecordProperty("killed_while_staged", killedWhileStaged);
}

// On a full disk the copy of a damaged file cannot be completed; no part of it stays behind, and
// the file itself is left as it was.
TEST(SettingsStore, FullDiskLeavesNoPartialCopy) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "SKIPPED: mounting a small tmpfs needs root";
  TempDir dir;
  const std::string damaged =
      kHeader + "garbage\n\"Website\"=\"" + std::string(150000, 'w') + "\"\n";
  auto out = test::RunInChild(
      [&] {
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tarvelle-test", dir.Path().c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0;
      },
      [&] {
        WriteFile(dir.File("Settings.reg"), damaged);
        SettingsStore store(dir.File("Settings.reg"));
        std::string result = store.WriteInt("Port", 1) ? "written" : "refused";
        for (const std::string& name : Entries(dir.Path()))
          result += " " + name;
        return result + (ReadFile(dir.File("Settings.reg")) == damaged ? " same" : " changed");
      });
  ASSERT_TRUE(out.has_value()) << "could not mount a tmpfs in a new mount namespace";
  EXPECT_EQ(*out, "refused Settings.reg Settings.reg.lock same");
}

// Folders made for the settings file are private, however open the umask.
TEST(SettingsStore, CreatedFoldersArePrivateWhateverTheUmask) {
  TempDir dir;
  mode_t old = ::umask(0);
  SettingsStore store(dir.File("a/b/c/Settings.reg"));
  bool written = static_cast<bool>(store.WriteInt("Interval", 5));
  ::umask(old);
  ASSERT_TRUE(written);
  for (const char* folder : {"a", "a/b", "a/b/c"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
  struct stat st {};
  ASSERT_EQ(::stat(store.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A FIFO (or a folder) in the settings file's place is refused at once; a child with an alarm
// runs it, so a read that blocks fails the test instead of hanging it.
TEST(SettingsStore, NonRegularFilesAreRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder"));
  for (const char* name : {"fifo", "folder"}) {
    auto out = test::RunInChild(
        [] {
          ::alarm(10);
          return true;
        },
        [&] {
          SettingsStore store(dir.File(name));
          return store.ReadError() + "|" + std::to_string(store.ReadInt("Interval", 7)) + "|" +
                 (store.WriteInt("Interval", 1) ? "written" : "refused");
        });
    ASSERT_TRUE(out.has_value()) << name << " blocked";
    EXPECT_EQ(*out, "not a regular file|7|refused") << name;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(dir.File("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A file that does not begin as a settings file is never replaced by one; blank files and files
// that begin with the header (after blank lines or a byte-order mark) are rewritten.
TEST(SettingsStore, FileThatIsNotASettingsFileIsNeverRewritten) {
  TempDir dir;
  for (const std::string& foreign :
       {std::string("#!/bin/sh\necho hello\n"), std::string("root:x:0:0::/root:/bin/sh\n"),
        std::string("garbage\nREGEDIT4\n"), std::string("REGEDIT5\n")}) {
    WriteFile(dir.File("other"), foreign);
    SettingsStore store(dir.File("other"));
    EXPECT_TRUE(store.NotSettingsFile()) << foreign;
    SettingsWriteResult written = store.WriteInt("Interval", 5);
    EXPECT_FALSE(written) << foreign;
    EXPECT_EQ(written, SettingsWrite::NotSettingsFile);
    EXPECT_EQ(ReadFile(dir.File("other")), foreign);
  }
  for (const std::string& ours :
       {std::string(""), std::string("\n \r\n"), std::string("\n\nREGEDIT4\r\n"),
        std::string("\xEF\xBB\xBFREGEDIT4\n")}) {
    WriteFile(dir.File("ours"), ours);
    SettingsStore store(dir.File("ours"));
    EXPECT_FALSE(store.NotSettingsFile());
    EXPECT_TRUE(store.WriteInt("Interval", 5));
    EXPECT_EQ(store.ReadInt("Interval", 0), 5);
  }
}

// Root rewriting another user's settings file leaves it that user's (and private).
TEST(SettingsStore, RewriteKeepsTheOwnerAndGroup) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "SKIPPED: giving a file to another user needs root";
  TempDir dir;
  WriteFile(dir.File("Settings.reg"), kHeader);
  ASSERT_EQ(::chown(dir.File("Settings.reg").c_str(), 4321, 5432), 0);
  SettingsStore store(dir.File("Settings.reg"));
  ASSERT_TRUE(store.WriteText("SMTP", "mail.example.com"));
  struct stat st {};
  ASSERT_EQ(::stat(store.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 5432u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(store.ReadText("SMTP", ""), "mail.example.com");
}

// The seventeen keys the settings dialog stores, in its order.
const std::string_view kDialogKeys[] = {
    keys::kStartInTray, keys::kLaunchOnStartup, keys::kInterval, keys::kAutoExit,
    keys::kMethod,      keys::kTraceHost,       keys::kWebsite,  keys::kProxy,
    keys::kPort,        keys::kUsername,        keys::kPassword, keys::kSmtp,
    keys::kAuthLogin,   keys::kAuthUser,        keys::kAuthPwd,  keys::kUpdateMail,
    keys::kUpdateOnline};

TEST(AppSettings, SaveWritesTheGivenKeysInTheirOrderOnly) {
  TempDir dir;
  SettingsStore store(dir.File("Settings.reg"));
  AppSettings settings;
  settings.password = "p@ss word";
  settings.maximumHops = 3;
  settings.currentAddress = "61.2.3.4";
  ASSERT_EQ(settings.Save(store, kDialogKeys), SettingsWrite::Written);
  SettingsDocument doc = store.ReadAll();
  std::vector<std::string> names;
  for (const auto& [name, value] : doc.values)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"StartInTray", "LaunchOnStartup", "Interval",
                                             "AutoExit", "Method", "TraceHost", "Website", "Proxy",
                                             "Port", "Username", "Password", "SMTP", "AUTHLOGIN",
                                             "AUTHUSER", "AUTHPWD", "UPDATEMAIL", "UPDATEONLINE"}));
  EXPECT_EQ(store.ReadText("Password", ""), "p@ss word");  // plain text, as typed
  AppSettings loaded;
  loaded.Load(store);
  EXPECT_EQ(loaded.maximumHops, 10);
  EXPECT_EQ(loaded.currentAddress, "");
  settings.maximumHops = 10;
  settings.currentAddress = "";
  EXPECT_EQ(loaded, settings);
}

// A confirmed dialog is one change of the file: a copy watching it (or reading meanwhile) never
// sees some of the values new and the rest old.
TEST(AppSettings, SaveReplacesTheFileOnce) {
  TempDir dir;
  SettingsStore store(dir.File("Settings.reg"));
  ASSERT_TRUE(store.WriteInt("Interval", 60));
  int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_MOVED_TO | IN_CREATE), 0);
  AppSettings settings;
  settings.interval = 300;
  settings.smtp = "mail.example.com";
  ASSERT_EQ(settings.Save(store, kDialogKeys), SettingsWrite::Written);
  int replaced = 0;
  char events[65536];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      auto* event = reinterpret_cast<inotify_event*>(events + at);
      if (event->len > 0 && std::string_view(event->name) == "Settings.reg")
        ++replaced;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(store.ReadInt("Interval", 0), 300);
  EXPECT_EQ(store.ReadText("SMTP", ""), "mail.example.com");
}

}  // namespace
}  // namespace tarvelle
