// Settings read benchmark: a settings file of many keys (each line "KeyN"="value") is written,
// then a fresh store reads one key from it; wall time of that read. Sizes: about 3 MB (160 000
// keys) and just under the 16 MiB a settings file may have (goal: well under 1 s each).
// `settings_read_bench MEBIBYTES` times that size alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "1-core/SettingsStore.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

// A file of at most `bytes` bytes; its number of keys in `keys`.
std::string KeyFile(std::size_t bytes, std::size_t& keys) {
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\n";
  keys = 0;
  for (;;) {
    std::string line =
        "\"Key" + std::to_string(keys) + "\"=\"value " + std::to_string(keys) + "\"\n";
    if (text.size() + line.size() > bytes)
      return text;
    text += line;
    ++keys;
  }
}

int TimeRead(std::size_t bytes) {
  test::TempDir dir;
  std::size_t keys = 0;
  std::string text = KeyFile(bytes, keys);
  test::WriteFile(dir.File("Settings.reg"), text);
  SettingsStore store(dir.File("Settings.reg"));
  std::string last = "Key" + std::to_string(keys - 1);
  auto start = std::chrono::steady_clock::now();
  std::string value = store.ReadText(last, "");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (value != "value " + std::to_string(keys - 1)) {
    std::fprintf(stderr, "settings_read_bench: %s read as \"%s\"\n", last.c_str(), value.c_str());
    return 1;
  }
  std::printf("read one key of %zu from %.1f MiB: %.3f s\n", keys,
              static_cast<double>(text.size()) / (1024.0 * 1024.0), seconds);
  return 0;
}

}  // namespace
}  // namespace tarvelle

int main(int argc, char** argv) {
  constexpr std::size_t kMiB = 1024 * 1024;
  if (argc > 1)
    return tarvelle::TimeRead(static_cast<std::size_t>(std::atof(argv[1]) * kMiB));
  int status = tarvelle::TimeRead(3 * 1000 * 1000);
  return status != 0 ? status : tarvelle::TimeRead(16 * kMiB);
}
