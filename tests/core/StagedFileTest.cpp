// A staged file never writes through a link planted where its name goes: naming it beside one
// fails, replacing one swaps the link itself, and what the link points at is never touched.
#include "1-core/StagedFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;

TEST(StagedFile, PlantedLinksAreNeverWrittenThrough) {
  test::TempDir dir;
  test::WriteFile(dir.File("victim"), "untouched");
  fs::create_symlink(dir.File("victim"), dir.File("copy"));
  fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
  fs::create_symlink(dir.File("victim"), dir.File("settings"));

  for (const char* name : {"copy", "dangling"}) {
    std::optional<StagedFile> staged = StagedFile::Create(dir.File("settings.tmp-"));
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->Write("secret text"));
    errno = 0;
    EXPECT_FALSE(staged->LinkAs(dir.File(name))) << name;
    EXPECT_EQ(errno, EEXIST) << name;
    EXPECT_TRUE(fs::is_symlink(dir.File(name))) << name;
  }
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));

  std::optional<StagedFile> staged = StagedFile::Create(dir.File("settings.tmp-"));
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->Write("new settings"));
  ASSERT_TRUE(staged->ReplaceAs(dir.File("settings")));
  EXPECT_FALSE(fs::is_symlink(dir.File("settings")));
  EXPECT_EQ(test::ReadFile(dir.File("settings")), "new settings");
  EXPECT_EQ(test::ReadFile(dir.File("victim")), "untouched");
  // Nothing staged is left behind under a temporary name.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace tarvelle
