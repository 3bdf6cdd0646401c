// tarvelle-cli as a user runs it, against settings files of its own.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <gtest/gtest.h>

#include "1-core/SettingsStore.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::RunCli;

class CliTest : public ::testing::Test {
 protected:
  std::string Config() const { return dir.File("Settings.reg").string(); }
  test::ProcessResult Cli(std::vector<std::string> args,
                          const std::optional<std::string>& input = std::nullopt) {
    args.insert(args.begin(), {"--config", Config()});
    return RunCli(args, input);
  }
  test::TempDir dir;
};

TEST_F(CliTest, ConfigListsEveryKeyWithKindAndDefault) {
  auto r = Cli({"config"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* row :
       {"Interval         integer  120\n", "Method           integer  2\n",
        "Website          text     http://checkip.amazonaws.com\n", "Proxy            text     \n",
        "Email            bytes    \n", "CurrentAddress   text     \n",
        "IPv6             integer  0\n", "CurrentAddress6  text     \n",
        "MailRetry        text     \n", "Version          integer  0\n"}) {
    EXPECT_NE(r.out.find(row), std::string::npos) << row;
  }
  EXPECT_NE(r.out.find("StunServer       text     stun.l.google.com:19302\n"), std::string::npos);
  EXPECT_NE(r.out.find("ConfirmAddress   integer  1\n"), std::string::npos);
  int lines = static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n'));
  EXPECT_EQ(lines, 28);
  EXPECT_FALSE(std::filesystem::exists(Config()));
}

TEST_F(CliTest, ConfigWritesAndReadsBareValues) {
  struct Case {
    std::string key, value, printed;
  };
  const Case cases[] = {
      {"Interval", "30", "30\n"},
      {"interval", "+45", "45\n"},  // key names are case-insensitive
      {"Method", "-1", "-1\n"},
      {"Method", "3", "3\n"},  // STUN
      {"TraceHost", "路由 \"quoted\" \\path", "路由 \"quoted\" \\path\n"},
      {"Proxy", "", "\n"},
      {"Email", "01,00,01,41", "01,00,01,41\n"},
  };
  for (const Case& c : cases) {
    auto w = Cli({"config", c.key, c.value});
    ASSERT_EQ(w.status, 0) << c.key << ": " << w.err;
    auto r = Cli({"config", c.key});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.printed) << c.key;
  }
  SettingsStore store(Config());
  EXPECT_EQ(store.ReadInt("Interval", 0), 45);
  EXPECT_EQ(store.ReadText("Proxy", "x"), "");
}

TEST_F(CliTest, ConfigRefusesBadInput) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"config", "Intervall", "5"}, "unknown setting \"Intervall\""},
      {{"config", "Nope"}, "unknown setting \"Nope\""},
      {{"config", "Interval", "abc"}, "Interval takes a whole number of 0 or more, not \"abc\""},
      {{"config", "Interval", "-5"}, "Interval takes a whole number of 0 or more, not \"-5\""},
      {{"config", "Interval", "5s"}, "not \"5s\""},
      {{"config", "Port", "99999999999"}, "Port takes a whole number"},
      {{"config", "IPv6", "2"}, "IPv6 takes a whole number from 0 to 1, not \"2\""},
      {{"config", "ConfirmAddress", "2"}, "ConfirmAddress takes a whole number from 0 to 1"},
      {{"config", "Email", "zz"}, "Email takes bytes"},
      {{"config", "Interval", "5", "6"}, "at most a key and a value"},
  };
  for (const Case& c : cases) {
    auto r = Cli(c.args);
    EXPECT_EQ(r.status, 2) << c.args[1];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(Config()));  // nothing was written
}

// Passwords stay out of the listing; asked for by name they are printed. "-" takes the value
// from standard input, less one final line break, so it need not be on the command line.
TEST_F(CliTest, ListingHidesPasswordsAndValuesMayComeFromStandardInput) {
  struct Case {
    std::string key, input, stored;
  };
  const Case cases[] = {
      {"Password", "p@ss word\n", "p@ss word"},
      {"AUTHPWD", "smtp secret\r\n", "smtp secret"},
      {"Username", "two lines\n\n", "two lines\n"},
      {"Interval", "30\n", "30"},
      {"SMTP", "mail.example.com", "mail.example.com"},
  };
  for (const Case& c : cases) {
    auto w = Cli({"config", c.key, "-"}, c.input);
    ASSERT_EQ(w.status, 0) << c.key << ": " << w.err;
    EXPECT_EQ(Cli({"config", c.key}).out, c.stored + "\n") << c.key;
  }
  auto listing = Cli({"config"});
  ASSERT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find("Password         text     ********\n"), std::string::npos);
  EXPECT_NE(listing.out.find("AUTHPWD          text     ********\n"), std::string::npos);
  EXPECT_NE(listing.out.find("SMTP             text     mail.example.com\n"), std::string::npos);
  EXPECT_EQ(listing.out.find("secret"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("p@ss"), std::string::npos) << listing.out;

  // Standard input is read up to a bound; past it nothing is stored.
  auto tooLong = Cli({"config", "Password", "-"}, std::string(5 * 1024 * 1024, 'x'));
  EXPECT_EQ(tooLong.status, 2);
  EXPECT_NE(tooLong.err.find("standard input"), std::string::npos) << tooLong.err;
  EXPECT_EQ(Cli({"config", "Password"}).out, "p@ss word\n");
}

// A file that was never a settings file (a mistyped --config) is neither used nor replaced.
TEST_F(CliTest, FileThatIsNotASettingsFileIsRefused) {
  const std::string script = "#!/bin/sh\necho hello\n";
  test::WriteFile(Config(), script);
  for (std::vector<std::string> args : {std::vector<std::string>{"config", "Interval", "5"},
                                        {"config"},
                                        {"groups", "add", "A", "--sender", "s", "--to", "t"}}) {
    auto r = Cli(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, "tarvelle-cli: " + Config() + " is not a Tarvelle settings file\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(test::ReadFile(Config()), script);
}

// A writer whose process id is known (1, in a PID namespace of its own) finds a symbolic link
// where its temporary file used to be named, and where the damaged file's copy goes: it writes
// neither through them.
TEST_F(CliTest, PlantedLinksAtPredictableNamesAreNeverFollowed) {
  if (::geteuid() != 0 || !test::Shell("command -v unshare >/dev/null 2>&1"))
    GTEST_SKIP() << "SKIPPED: needs root and unshare for a PID namespace";
  test::WriteFile(dir.File("victim"), "untouched");
  test::WriteFile(Config(), "REGEDIT4\n\ngarbage\n");
  std::filesystem::create_symlink(dir.File("victim"), Config() + ".tmp-1");
  test::PlantDamagedCopyLinks(Config(), dir.File("victim"));
  auto r = test::RunProcess({"unshare", "--pid", "--fork", "--mount-proc", TARVELLE_CLI_PATH,
                             "--config", Config(), "config", "Interval", "5"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::ReadFile(dir.File("victim")), "untouched");
  EXPECT_EQ(SettingsStore(Config()).ReadInt("Interval", 0), 5);
}

TEST_F(CliTest, UsageErrorsAndHelp) {
  auto help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"run", "check", "notify", "config KEY VALUE", "--config FILE",
                           "Exit status", "<!--IP6--!>"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(RunCli({}).status, 2);
  EXPECT_EQ(Cli({"frobnicate"}).status, 2);
  EXPECT_EQ(RunCli({"--config"}).status, 2);
  EXPECT_EQ(RunCli({"--config", "", "config"}).status, 2);
  EXPECT_EQ(RunCli({"--config=", "config"}).status, 2);
  EXPECT_EQ(Cli({"check", "extra"}).status, 2);
}

// Settings that exist but cannot be read are an error, not a run on the defaults. Every command
// passes the same gate; the checks are left out here, as on the defaults they would go online.
TEST_F(CliTest, UnreadableSettingsAreRefused) {
  for (std::vector<std::string> args : {std::vector<std::string>{"config"}, {"config", "Method"}}) {
    args.insert(args.begin(), {"--config", dir.Path().string()});
    auto r = RunCli(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << args.back();
  }
  // A FIFO would block open() until someone writes to it; `timeout` bounds the wait, so a hang
  // fails the test (status 124) rather than stopping it.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  for (std::vector<std::string> args :
       {std::vector<std::string>{"config"}, {"config", "Interval", "5"}, {"groups"}}) {
    args.insert(args.begin(),
                {"timeout", "10", TARVELLE_CLI_PATH, "--config", dir.File("fifo").string()});
    auto r = test::RunProcess(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("cannot read " + dir.File("fifo").string() + ": not a regular file"),
              std::string::npos)
        << r.err;
  }
}

// A change that cannot be stored names the file and the system's reason, in the same words from
// every command that writes, and leaves the file as it was.
TEST_F(CliTest, EveryCommandSaysWhyAChangeWasNotStored) {
  ASSERT_EQ(Cli({"config", "Interval", "30"}).status, 0);
  const std::string before = test::ReadFile(Config());
  // A folder where the lock file belongs: no change can be made.
  std::filesystem::remove(dir.File("Settings.reg.lock"));
  std::filesystem::create_directory(dir.File("Settings.reg.lock"));
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::string doing;
  };
  const Case cases[] = {
      {{"config", "Interval", "5"}, std::nullopt, "cannot write"},
      {{"config", "SMTP", "-"}, "mail.example.com\n", "cannot write"},
      {{"ddns", "add", "home", "--service", "duckdns", "--host", "a"}, "token\n", "cannot write"},
      {{"groups", "add", "A", "--sender", "s", "--to", "t"},
       std::nullopt,
       "cannot store the groups in"},
  };
  for (const Case& c : cases) {
    auto r = Cli(c.args, c.input);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, "tarvelle-cli: " + c.doing + " " + Config() + ": Is a directory\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(test::ReadFile(Config()), before);
}

// check and run with the local method inside a namespace that holds a public address.
class CliNetnsTest : public CliTest {
 protected:
  test::ProcessResult InNamespace(const std::vector<std::string>& addresses,
                                  std::vector<std::string> args) {
    std::vector<std::string> setup = {"ip link set lo up", "ip link add v0 type veth peer name v1",
                                      "ip link set v0 up", "ip link set v1 up"};
    for (const std::string& a : addresses)
      setup.push_back("ip addr add " + a + " dev v0");
    args.insert(args.begin(), {"--config", Config()});
    test::ProcessResult result;
    auto out = test::RunInNewNetns(setup, [&] {
      auto r = RunCli(args);
      return std::to_string(r.status) + "\n" + r.out;
    });
    if (!out)
      return result;
    result.status = std::stoi(out->substr(0, out->find('\n')));
    result.out = out->substr(out->find('\n') + 1);
    return result;
  }
  static std::vector<std::string> Messages(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < out.size()) {
      std::size_t end = out.find('\n', pos);
      std::string line = out.substr(pos, end - pos);
      EXPECT_EQ(line[0], '[') << line;
      lines.push_back(line.substr(11));
      pos = end + 1;
    }
    return lines;
  }
};

TEST_F(CliNetnsTest, CheckFindsStoresAndComparesTheAddress) {
  TARVELLE_REQUIRE_NETNS();
  ASSERT_EQ(Cli({"config", "Method", "0"}).status, 0);
  auto first = InNamespace({"192.168.1.5/24", "203.0.113.5/24"}, {"check"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(Messages(first.out),
            (std::vector<std::string>{"正在檢查 IP 位址...", "取得 IP 資訊： 203.0.113.5",
                                      "IP 已改變 (原IP： , 新IP： 203.0.113.5)", "IP更新完成"}));
  EXPECT_EQ(SettingsStore(Config()).ReadText("CurrentAddress", ""), "203.0.113.5");

  auto again = InNamespace({"203.0.113.5/24"}, {"check"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(Messages(again.out).back(), "IP 位址沒有改變");

  auto forced = InNamespace({"203.0.113.5/24"}, {"notify"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(Messages(forced.out).back(), "IP更新完成");

  auto none = InNamespace({"10.0.0.2/8"}, {"check"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(Messages(none.out).back(), "無法辨識網際網路的 IP 位址！");
  EXPECT_EQ(SettingsStore(Config()).ReadText("CurrentAddress", ""), "203.0.113.5");
}

TEST_F(CliNetnsTest, RunChecksWhenTheCountdownEndsAndExitsWithAutoExit) {
  TARVELLE_REQUIRE_NETNS();
  for (auto [key, value] : {std::pair{"Method", "0"}, {"Interval", "1"}, {"AutoExit", "1"}}) {
    ASSERT_EQ(Cli({"config", key, value}).status, 0);
  }
  auto r = InNamespace({"198.51.100.7/24"}, {"run"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Messages(r.out),
            (std::vector<std::string>{"正在檢查 IP 位址...", "取得 IP 資訊： 198.51.100.7",
                                      "IP 已改變 (原IP： , 新IP： 198.51.100.7)", "IP更新完成"}));
}

// A running `run` takes settings changed with `config` at its next check: here AutoExit.
TEST_F(CliNetnsTest, RunTakesConfigChangesAtTheNextCheck) {
  TARVELLE_REQUIRE_NETNS();
  for (auto [key, value] : {std::pair{"Method", "0"}, {"Interval", "1"}, {"AutoExit", "0"}}) {
    ASSERT_EQ(Cli({"config", key, value}).status, 0);
  }
  auto out = test::RunInNewNetns(
      {"ip link set lo up", "ip link add v0 type veth peer name v1", "ip link set v0 up",
       "ip addr add 198.51.100.7/24 dev v0"},
      [&] {
        int outPipe[2], errPipe[2];
        if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
          return std::string("pipe failed");
        // `timeout` ends a run that never hears of the change, so the test fails instead of
        // hanging.
        pid_t pid =
            test::SpawnProcess({"timeout", "20", TARVELLE_CLI_PATH, "--config", Config(), "run"},
                               outPipe[1], errPipe[1]);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        char c;
        while (::read(errPipe[0], &c, 1) == 1 && c != '\n') {
        }
        std::string changed = std::to_string(Cli({"config", "AutoExit", "1"}).status);
        std::string printed;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(outPipe[0], buf, sizeof buf)) > 0)
          printed.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        return changed + " " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n" +
               printed;
      });
  ASSERT_TRUE(out.has_value());
  std::string head = out->substr(0, out->find('\n'));
  EXPECT_EQ(head, "0 0");  // config stored; run ended by itself with status 0
  EXPECT_EQ(Messages(out->substr(out->find('\n') + 1)),
            (std::vector<std::string>{"正在檢查 IP 位址...", "取得 IP 資訊： 198.51.100.7",
                                      "IP 已改變 (原IP： , 新IP： 198.51.100.7)", "IP更新完成"}));
}

TEST_F(CliTest, RunEndsCleanlyOnSigterm) {
  ASSERT_EQ(Cli({"config", "Interval", "0"}).status, 0);
  int errPipe[2];
  ASSERT_EQ(::pipe(errPipe), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(errPipe[1], 2);
    ::execl(TARVELLE_CLI_PATH, TARVELLE_CLI_PATH, "--config", Config().c_str(), "run", nullptr);
    ::_exit(127);
  }
  ::close(errPipe[1]);
  // The announcement comes once the signals are handled; then ask it to stop.
  std::string announced;
  char c;
  while (::read(errPipe[0], &c, 1) == 1 && c != '\n')
    announced.push_back(c);
  EXPECT_EQ(announced, "tarvelle-cli: Interval is 0: no automatic checks; Ctrl+C stops");
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(errPipe[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tarvelle
