// Path splits, the system root and the shipped-file lookup.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/paths.h"
#include "platform/shipped_file.h"
#include "platform/system_root.h"
#include "test_files.h"

namespace plexwright {
namespace {

// Checks how paths are split and joined, where the system root lies, and in which order shipped
// files are looked for. The path test is a plain table, while the others change process-wide
// state, namely environment variables and the current directory, and put it back afterwards.
// Temporary directories are declared before the ScopedEnv objects that point at them, so the
// variables are restored before the directories are removed.
struct PathCase {
  const char *path;
  const char *directory;
  const char *name;
  const char *extension;
  const char *withVbs;
};

TEST(Paths, SplitsAndExtensionReplacement) {
  // A dot in a directory name is no extension: "/d/x.mpg/show" has none and gains ".vbs" at its
  // end. Only the last dot of a name counts, and a trailing dot is replaced, not doubled.
  const PathCase cases[] = {
      {"/d/clips/show.mpg", "/d/clips/", "show.mpg", "mpg", "/d/clips/show.vbs"},
      {"/d/clips/show.MPG", "/d/clips/", "show.MPG", "MPG", "/d/clips/show.vbs"},
      {"/d/x.mpg/show.mpg", "/d/x.mpg/", "show.mpg", "mpg", "/d/x.mpg/show.vbs"},
      {"/d/x.mpg/show", "/d/x.mpg/", "show", "", "/d/x.mpg/show.vbs"},
      {"show.tar.mpg", "", "show.tar.mpg", "mpg", "show.tar.vbs"},
      {"clip.", "", "clip.", "", "clip.vbs"},
      {"/d/", "/d/", "", "", "/d/.vbs"},
  };
  for (const PathCase &c : cases) {
    EXPECT_EQ(directoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(namePart(c.path), c.name) << c.path;
    EXPECT_EQ(extensionPart(c.path), c.extension) << c.path;
    EXPECT_EQ(replaceExtension(c.path, ".vbs"), c.withVbs) << c.path;
  }
  EXPECT_EQ(joinPath("/a/b", "c.ini"), "/a/b/c.ini");
  EXPECT_EQ(joinPath("/a/b/", "c.ini"), "/a/b/c.ini");
  EXPECT_EQ(joinPath("", "c.ini"), "c.ini");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    // Copied at once, because the setenv below may invalidate the pointer getenv gave. An empty
    // optional means the variable was unset, which differs from set but empty.
    if (const char *old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char *name_;
  std::optional<std::string> old_;
};

TEST(SystemRoot, OverrideIsCreatedOnFirstUse) {
  test::TempDir dir;
  // Two levels that do not exist yet, so the parent has to be created too.
  const std::string root = dir.path() + "/deep/root";
  ScopedEnv env("PLEXWRIGHT_ROOT", root.c_str());
  EXPECT_EQ(systemRoot(), root + "/");
  EXPECT_TRUE(std::filesystem::is_directory(root));
  EXPECT_EQ(systemRootFile("Pixenc.ini"), root + "/Pixenc.ini");
}

TEST(SystemRoot, FallsBackToTheDataHome) {
  test::TempDir dir;
  ScopedEnv root("PLEXWRIGHT_ROOT", nullptr);
  {
    ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
    EXPECT_EQ(systemRoot(), dir.path() + "/plexwright/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/plexwright"));
  }
  // HOME decides only once both other variables are unset.
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", dir.path().c_str());
  EXPECT_EQ(systemRoot(), dir.path() + "/.local/share/plexwright/");
}

TEST(ShippedFile, CurrentDirectoryComesFirst) {
  test::TempDir dir;
  std::ofstream(dir.file("only-here.txt")) << "x";
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const std::string found = findShippedFile("only-here.txt");
  const std::string missing = findShippedFile("no-such-shipped-file.txt");
  // Restored before the checks, so found must be absolute: canonical would resolve a relative path
  // against the wrong directory.
  std::filesystem::current_path(previous);
  EXPECT_EQ(std::filesystem::canonical(found), std::filesystem::canonical(dir.file("only-here.txt")));
  EXPECT_EQ(missing, "");
  const auto directories = shippedFileDirectories();
  ASSERT_GE(directories.size(), 3u);
  EXPECT_EQ(directories.back(), std::string(PLEXWRIGHT_SOURCE_DIR) + "/resources");
}

}  // namespace
}  // namespace plexwright
