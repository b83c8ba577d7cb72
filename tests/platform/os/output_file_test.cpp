#include "platform/os/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/error.h"
#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

// A report is whole or not at all: written under this run's own name for it while the earlier
// file of its name stands, it takes that name when closed; not closed, it is removed.
TEST(OutputFile, AReportIsWholeOrNotAtAll) {
  const std::string long_text(200 << 10, 'y');
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "not closed");
    test::TempDir dir;
    const auto path = dir.path() / "kontrola.txt";
    const auto part = OutputFile::part_name(path);
    test::write_bytes(path, "earlier");
    {
      OutputFile file(path, OutputFile::Mode::whole);
      file.write("a\n");
      file.write(long_text);
      EXPECT_EQ(test::read_bytes(path), "earlier");
      EXPECT_TRUE(std::filesystem::exists(part));
      if (closed) file.close();
    }
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_EQ(test::read_bytes(path), closed ? "a\n" + long_text : "earlier");
  }
}

// The names files are written under: this run's own, told apart from every other file, and
// those of other runs and of runs before them, whose files they are.
TEST(OutputFile, NamesInPartTellWhoseFileTheyAre) {
  const auto part = OutputFile::part_name("/f/01-agregace.csv").filename().string();
  EXPECT_TRUE(part.starts_with("01-agregace.csv.")) << part;
  EXPECT_EQ(OutputFile::written_under(part), "01-agregace.csv");
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"01-agregace.csv.0123456789abcdef.part", "01-agregace.csv"},
      {"kontrola.txt.fedcba9876543210.part", "kontrola.txt"},
      {"01-agregace.csv.part", "01-agregace.csv"},  // as runs before named it
      {"01-agregace.csv.0123456789ABCDEF.part", "01-agregace.csv.0123456789ABCDEF"},
      {"01-agregace.csv.12345.part", "01-agregace.csv.12345"},
      {".part", std::nullopt},
      {"01-agregace.csv", std::nullopt},
      {"notes.parts", std::nullopt},
  };
  for (const auto& [name, of] : cases) EXPECT_EQ(OutputFile::written_under(name), of) << name;
}

// A name in part is this run's alone: where a file already has it, the run fails rather than
// write into it (another run's, or a link).
TEST(OutputFile, ANameInPartIsNeverTakenOver) {
  test::TempDir dir;
  const auto path = dir.path() / "t.csv";
  test::write_bytes(OutputFile::part_name(path), "another's");
  EXPECT_THROW(OutputFile(path, OutputFile::Mode::replace), Error);
  EXPECT_EQ(test::read_bytes(OutputFile::part_name(path)), "another's");
}

}  // namespace
}  // namespace zorva::platform
