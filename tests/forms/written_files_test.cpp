// Forms as LibreOffice and Gnumeric write them, and the shared corpus of real-world files.
#include <gtest/gtest.h>

#include "forms/form_rows.h"
#include "forms/read_file.h"
#include "platform/error.h"
#include "support/test_support.h"

namespace zorva {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The values of tests/data's "form" that both readers agree on, rows 2 to 20.
FormRow common_values() {
  return {std::int64_t{42},
          "1 - daily",
          72.5,
          2023y / March / 15,
          DateTime(sys_days(2023y / March / 15)) + 10h + 20min + 30s,
          TimeOfDay{10h + 30min},
          Duration{30h + 15min},
          0.125,
          1250.5,
          std::int64_t{3},
          "ab",
          "a, b",
          "He said \"hi\"",
          "first\nsecond",
          "Příliš žluťoučký kůň",
          "None - x",
          std::int64_t{-3},
          1e-05,
          std::int64_t{0}};
}

FormRow common_labels() {
  return {"Age",   "Smoker",  "Weight",   "Visit",  "Stamp", "Time",  "Elapsed",
          "Share", "Fee",     "Sum",      "Joined", "Comma", "Quote", "Lines",
          "Czech", "Missing", "Negative", "Small",  "Flag"};
}

FormRow concat(FormRow a, const FormRow& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class WrittenBy : public testing::TestWithParam<std::string> {};

TEST_P(WrittenBy, WorkbookForm) {
  const fs::path form = test::test_data() / GetParam() / "form.xlsx";
  EXPECT_EQ(read_file(form, ReadType::header),
            concat(concat({"ID"}, common_labels()), {"Label only"}));
  EXPECT_EQ(read_file(form), concat(concat({"ID"}, common_values()), {{}}));
}

TEST_P(WrittenBy, OpenDocumentForm) {
  const fs::path form = test::test_data() / GetParam() / "form.ods";
  EXPECT_EQ(read_file(form, ReadType::header),
            concat(concat({"ID"}, common_labels()), {"Label only", {}, "After gap"}));
  EXPECT_EQ(read_file(form),
            concat(concat({"F-17"}, common_values()), {{}, "gap", std::int64_t{7}}));
}

TEST_P(WrittenBy, SheetDataWithCapitalOrEmptyA1) {
  const fs::path dir = test::test_data() / GetParam();
  EXPECT_EQ(read_file(dir / "no-data.xlsx"), std::nullopt);
  EXPECT_EQ(read_file(dir / "no-data.ods"), std::nullopt);
  EXPECT_EQ(read_file(dir / "empty-a1.xlsx"), FormRow{});
  EXPECT_EQ(read_file(dir / "empty-a1.ods", ReadType::header), (FormRow{{}, "Age"}));
  EXPECT_EQ(read_file(dir / "empty-a1.ods"), (FormRow{"x", std::int64_t{30}}));
}

INSTANTIATE_TEST_SUITE_P(Programs, WrittenBy, testing::Values("libreoffice", "gnumeric"));

TEST(ReadFile, ChoosesTheReaderBySuffix) {
  test::TempDir dir;
  const std::string ods = test::read_bytes(test::test_data() / "libreoffice" / "form.ods");
  const std::string xlsx = test::read_bytes(test::test_data() / "libreoffice" / "form.xlsx");
  test::write_bytes(dir.path() / "01-x.xlsm", xlsx);
  test::write_bytes(dir.path() / "01-x.anything", xlsx);
  test::write_bytes(dir.path() / "01-x.ods", ods);
  test::write_bytes(dir.path() / "01-x.ODS", ods);  // upper case: read as a workbook
  EXPECT_TRUE(read_file(dir.path() / "01-x.xlsm"));
  EXPECT_TRUE(read_file(dir.path() / "01-x.anything"));
  EXPECT_EQ(read_file(dir.path() / "01-x.ods")->front(), CellValue("F-17"));
  try {
    read_file(dir.path() / "01-x.ODS");
    ADD_FAILURE() << "an OpenDocument file read as a workbook";
  } catch (const Error& error) {
    EXPECT_EQ(error.cause(), "not a workbook (no part _rels/.rels)");
    EXPECT_EQ(error.file(), dir.path() / "01-x.ODS");
  }
}

TEST(ReadFile, MissingFileNamesTheFileAndTheCause) {
  try {
    read_file("/nonexistent/01-x.xlsx");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.file(), fs::path("/nonexistent/01-x.xlsx"));
#ifdef _WIN32
    EXPECT_EQ(error.cause(), "cannot be opened (no such file or folder)");
#else
    EXPECT_EQ(error.cause(), "cannot be opened (No such file or directory)");
#endif
  }
}

std::vector<fs::path> corpus_files(std::string_view folder) {
  std::vector<fs::path> files;
  const fs::path root = test::corpus();
  if (root.empty() || !fs::is_directory(root / folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root / folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Corpus, EveryRenamedFileYieldsARow) {
  const auto files = corpus_files("renamed");
  if (files.empty()) GTEST_SKIP() << "no corpus beside the repository";
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    try {
      EXPECT_TRUE(read_file(file, ReadType::header));
      EXPECT_TRUE(read_file(file, ReadType::body));
    } catch (const Error& error) {
      ADD_FAILURE() << error.cause();
    }
  }
}

TEST(Corpus, OriginalsReadWithoutFailure) {
  std::vector<fs::path> files;
  for (const auto* folder : {"xlsx", "xlsm", "ods"})
    for (auto& file : corpus_files(folder)) files.push_back(file);
  if (files.empty()) GTEST_SKIP() << "no corpus beside the repository";
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    try {
      read_file(file);
    } catch (const Error& error) {
      ADD_FAILURE() << error.cause();
    }
  }
}

TEST(Corpus, BadFilesFailCleanly) {
  const auto files = corpus_files("bad");
  if (files.empty()) GTEST_SKIP() << "no corpus beside the repository";
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    try {
      read_file(file);
      ADD_FAILURE() << "read without an error";
    } catch (const Error& error) {
      EXPECT_EQ(error.file(), file);
      EXPECT_FALSE(error.cause().empty());
    }
  }
}

TEST(Corpus, EdgeFilesReadOrFailCleanly) {
  const auto files = corpus_files("edge");
  if (files.empty()) GTEST_SKIP() << "no corpus beside the repository";
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    try {
      read_file(file);
    } catch (const Error& error) {
      EXPECT_EQ(error.file(), file);
    }
  }
}

}  // namespace
}  // namespace zorva
