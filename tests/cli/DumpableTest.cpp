// The program holds passwords and DDNS secrets in memory: its process is not dumpable, so no core
// dump carries them and no other process of the same user may attach. The kernel shows it from
// outside: the /proc files of a process that is not dumpable belong to root, whoever runs it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

TEST(Dumpable, TheRunningProgramCannotBeDumped) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "runs the program as another user";
  test::TempDir dir;
  const std::filesystem::path home = dir.File("home");
  std::filesystem::create_directories(home);
  ASSERT_EQ(::chown(dir.File("").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  const std::string config = (home / "Settings.reg").string();
  // `run` with a long interval only waits; its first line says it has started.
  const std::string script =
      "mkfifo \"$1/said\" && chown 65534:65534 \"$1/said\" || exit 1; "
      "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
      "'\"$0\" --config \"$1\" config Interval 3600 && exec \"$0\" --config \"$1\" run 2>\"$2\"' "
      "\"$2\" \"$3\" \"$1/said\" & p=$!; "
      "head -n1 \"$1/said\" >/dev/null; "
      "stat -c '%u' /proc/$p/status; kill $p; wait $p";
  test::ProcessResult result = test::RunProcess(
      {"timeout", "30", "sh", "-c", script, "sh", home.string(), TARVELLE_CLI_PATH, config});
  EXPECT_EQ(result.out, "0\n") << result.err;
}

}  // namespace
}  // namespace tarvelle
