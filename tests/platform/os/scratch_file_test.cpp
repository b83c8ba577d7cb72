#include "platform/os/scratch_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/error.h"
#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

namespace fs = std::filesystem;

// The temporary folder the system gives the process, set for a test.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const fs::path& folder) {
#if defined(_WIN32)
    const char* name = "TMP";
#else
    const char* name = "TMPDIR";
#endif
    name_ = name;
    if (const char* was = std::getenv(name)) was_ = was;
    set(folder.string());
  }
  ~TemporaryFolder() {
    set(was_);
  }

 private:
  void set(const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name_.c_str(), value.c_str());
#else
    if (value.empty())
      ::unsetenv(name_.c_str());
    else
      ::setenv(name_.c_str(), value.c_str(), 1);
#endif
  }
  std::string name_, was_;
};

// What is written is read back at its place, and the file leaves nothing in the temporary folder
// once closed (on Linux, none of its name even while it is open).
TEST(ScratchFile, ReadsBackWhatItWroteAndLeavesNothing) {
  test::TempDir dir;
  const TemporaryFolder temporary(dir.path());
  {
    ScratchFile scratch(dir.path() / "agregace.xlsx");
    const std::string big(200'000, 'x');
    scratch.append("first,");
    scratch.append(big);
    scratch.append("last");
    EXPECT_EQ(scratch.size(), 6 + big.size() + 4);
    std::string back(4, '\0');
    scratch.read_at(6 + big.size(), back.data(), back.size());
    EXPECT_EQ(back, "last");
    back.assign(6, '\0');
    scratch.read_at(0, back.data(), back.size());
    EXPECT_EQ(back, "first,");
#if !defined(_WIN32)
    EXPECT_TRUE(fs::is_empty(dir.path()));
#endif
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A temporary folder that cannot be written in is told of the file it serves.
TEST(ScratchFile, AFolderItCannotBeMadeInIsToldOfTheFileItServes) {
  test::TempDir dir;
  const TemporaryFolder temporary(dir.path() / "gone");
  try {
    ScratchFile scratch(dir.path() / "agregace.xlsx");
    FAIL() << "made in a folder that is not there";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Failure::cannot_create);
    EXPECT_EQ(e.file(), dir.path() / "agregace.xlsx");
  }
}

}  // namespace
}  // namespace zorva::platform
