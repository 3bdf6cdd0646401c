// libcurl is loaded only while held, and what it cannot take with it when it goes (libraries that
// pin themselves) gives its never-written pages back, at every unload, not only the first.
#include "1-core/CurlLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "1-core/HttpTransfer.h"
#include "1-core/LibraryPages.h"
#include "1-core/PollEventPump.h"
#include "tests/support/HttpTestServer.h"

namespace tarvelle {
namespace {

bool CurlIsLoaded() {
  void* module = ::dlopen(std::string(kCurlLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module != nullptr)
    ::dlclose(module);
  return module != nullptr;
}

// Resident KiB of the mappings of `objects` that are neither writable nor copied on write (the
// file's own bytes), and how many such mappings there are.
std::pair<long, int> ResidentFilePages(const std::set<std::string>& objects) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool counted = false;
  long rss = 0, total = 0;
  int mappings = 0;
  auto finish = [&](long anonymous) {
    if (counted && anonymous == 0) {
      total += rss;
      ++mappings;
    }
  };
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first, perms, offset, device, inode, path;
    fields >> first;
    if (first.find('-') != std::string::npos && fields >> perms >> offset >> device >> inode) {
      fields >> path;
      counted = objects.count(path) != 0 && perms.find('w') == std::string::npos;
      rss = 0;
    } else if (first == "Rss:") {
      fields >> rss;
    } else if (first == "Anonymous:") {
      long anonymous = 0;
      fields >> anonymous;
      finish(anonymous);
    }
  }
  return {total, mappings};
}

TEST(CurlHold, LibcurlStaysWhileHeldAndGoesWithTheLastHold) {
  ASSERT_FALSE(CurlIsLoaded());
  {
    CurlHold outer;
    ASSERT_NE(outer.Library(), nullptr) << outer.Error();
    {
      CurlHold inner;
      EXPECT_EQ(inner.Library(), outer.Library());
    }
    EXPECT_TRUE(CurlIsLoaded());
    EXPECT_TRUE(IsHttpUrl("http://example.net/"));  // a hold of its own, nested
    EXPECT_TRUE(CurlIsLoaded());
  }
  EXPECT_FALSE(CurlIsLoaded());

  CurlHold missing("libcurl-missing-for-tests.so.4");
  EXPECT_EQ(missing.Library(), nullptr);
  EXPECT_NE(missing.Error().find("libcurl-missing-for-tests.so.4"), std::string::npos)
      << missing.Error();
}

TEST(CurlHold, EveryUnloadGivesBackThePagesOfTheLibrariesThatStay) {
  test::HttpTestServer server(R"({"/": {"parts": [{"text": "61.2.3.4"}]}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  const std::set<std::string> before = LoadedObjects();
  for (int round = 1; round <= 3; ++round) {
    PollEventPump pump;
    HttpRequest request;
    request.url = server.Url();
    EXPECT_EQ(RunHttpTransfer(pump, request).body, "61.2.3.4") << "round " << round;
    // What libcurl brought and could not take away (OpenSSL, p11-kit on Debian).
    std::set<std::string> stayed;
    for (const std::string& object : LoadedObjects()) {
      if (before.count(object) == 0)
        stayed.insert(std::filesystem::canonical(object).string());  // as /proc names it
    }
    // Only a page that a segment shares with its neighbour may stay in each mapping. Measured
    // before anything looks the libraries up again: a lookup reads their symbol tables back in.
    auto [kib, mappings] = ResidentFilePages(stayed);
    EXPECT_LE(kib, 4L * mappings) << "round " << round << ": " << stayed.size() << " objects";
    EXPECT_FALSE(CurlIsLoaded());
  }
}

}  // namespace
}  // namespace tarvelle
