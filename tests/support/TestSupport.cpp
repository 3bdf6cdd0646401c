#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "1-core/FileIo.h"

namespace tarvelle::test {
namespace {

std::string DrainFd(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

int DecodeStatus(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

// Checks record their addresses in the user's state folder (1-core/AddressHistory.h): every test
// process, and the programs it starts, use a folder of their own instead, removed at the end.
struct PrivateStateHome {
  PrivateStateHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarvelle-state-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) {
      path = tmpl;
      owner = ::getpid();
      ::setenv("XDG_STATE_HOME", tmpl.c_str(), 1);
    }
  }
  ~PrivateStateHome() {
    std::error_code ec;
    if (!path.empty() && ::getpid() == owner)  // not in a forked child that exits
      std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
  pid_t owner = 0;
} privateStateHome;

}  // namespace

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tarvelle-test-XXXXXX").string();
  char* made = ::mkdtemp(tmpl.data());
  if (made == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string WithoutTimes(const std::string& output) {
  std::istringstream in(output);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.size() > 11 && line[0] == '[' && line[9] == ']')
      line = line.substr(11);
    out += line + "\n";
  }
  return out;
}

std::vector<std::string> LogMessages(const ActivityLog& log) {
  std::vector<std::string> out;
  for (const std::string& line : log.Lines())
    out.push_back(line.substr(std::string_view("[00:00:00] ").size()));
  return out;
}

std::tm MakeTm(int year, int month, int day, int hour, int minute, int second, int weekday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_wday = weekday;
  return t;
}

void PlantDamagedCopyLinks(const std::filesystem::path& settings,
                           const std::filesystem::path& target) {
  std::time_t now = std::time(nullptr);
  for (int second = 0; second < 10; ++second) {
    std::time_t when = now + second;
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::filesystem::path link = settings;
    link += std::string(".damaged-") + stamp;
    std::filesystem::create_symlink(target, link);
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

pid_t SpawnProcess(const std::vector<std::string>& argv, int stdoutFd, int stderrFd, int stdinFd) {
  // Everything the child needs is made before fork(): a child of a threaded process may not
  // allocate.
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(stdoutFd, 1);
    ::dup2(stderrFd, 2);
    ::dup2(stdinFd >= 0 ? stdinFd : ::open("/dev/null", O_RDONLY), 0);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::optional<std::string>& input) {
  ProcessResult result;
  // The input sits in a memory file, so any amount of it is there before the child starts.
  int in = -1;
  if (input) {
    in = ::memfd_create("input", MFD_CLOEXEC);
    if (in < 0 || !WriteAll(in, *input) || ::lseek(in, 0, SEEK_SET) != 0)
      return result;
  }
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
    return result;
  pid_t pid = SpawnProcess(argv, outPipe[1], errPipe[1], in);
  if (in >= 0)
    ::close(in);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // Read stderr fully after stdout; the programs under test write little to stderr.
  result.out = DrainFd(outPipe[0]);
  result.err = DrainFd(errPipe[0]);
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = DecodeStatus(status);
  return result;
}

ProcessResult RunCli(const std::vector<std::string>& args,
                     const std::optional<std::string>& input) {
  std::vector<std::string> argv{TARVELLE_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, input);
}

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::string NetnsUnavailableReason() {
  if (::geteuid() != 0)
    return "not running as root";
  if (!Shell("command -v ip >/dev/null 2>&1"))
    return "the ip command (iproute2) is missing";
  auto probe = RunInNewNetns({}, [] { return std::string("ok"); });
  if (!probe || *probe != "ok")
    return "unshare(CLONE_NEWNET) is not permitted here";
  return {};
}

std::optional<std::string> RunInChild(const std::function<bool()>& enter,
                                      const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    return std::nullopt;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (!enter())
      ::_exit(3);
    if (!WriteAll(pipeFds[1], body()))
      ::_exit(5);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string out = DrainFd(pipeFds[0]);
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return out;
}

std::vector<std::string> PublicAddressSetup() {
  return {"ip link set lo up", "ip link add pub0 type veth peer name pub1",
          "ip addr add 203.0.113.5/24 dev pub0", "ip link set pub0 up", "ip link set pub1 up"};
}

std::optional<std::string> RunInNewNetns(const std::vector<std::string>& setup,
                                         const std::function<std::string()>& body) {
  auto enter = [&setup] {
    if (::unshare(CLONE_NEWNET) != 0)
      return false;
    for (const std::string& command : setup) {
      if (!Shell(command + " >/dev/null 2>&1"))
        return false;
    }
    return true;
  };
  return RunInChild(enter, body);
}

}  // namespace tarvelle::test
