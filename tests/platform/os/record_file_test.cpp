#include "platform/os/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

// A file of records is written under this run's own name for it and has its own only once it is
// closed, or, not closed (a failure unwinds past it), once it ends after its last whole record.
// A hard kill leaves no file at its name in part.
TEST(RecordFile, AFileHasItsNameOnlyWhenWhole) {
  const std::string long_field(200 << 10, 'y');
  struct Case {
    const char* what;
    bool append;
    std::string under_way;
    bool closed;
    std::string file;  // at its name at the end
  };
  const Case cases[] = {
      {"closed", false, "", true, "a,b\r\n"},
      {"not closed, a short record under way", false, "c,", false, "a,b\r\n"},
      {"not closed, a long one under way and on the disk in part", false, "c," + long_field, false,
       "a,b\r\n"},
      {"appended to, closed", true, "", true, "x\r\na,b\r\n"},
      {"appended to, not closed", true, "c,", false, "x\r\na,b\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto path = dir.path() / "t.csv";
    const auto part = OutputFile::part_name(path);
    test::write_bytes(path, "x\r\n");  // an earlier group's, or an earlier run's
    {
      RecordFile file(path, c.append);
      file.write("a,b\r\n");
      file.commit();
      file.write(c.under_way);
      // An earlier file of its name is gone at once where it is replaced, or taken to be
      // appended to.
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_TRUE(std::filesystem::exists(part));
      if (c.closed) file.close();
    }
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_EQ(test::read_bytes(path), c.file);
  }
}

}  // namespace
}  // namespace zorva::platform
