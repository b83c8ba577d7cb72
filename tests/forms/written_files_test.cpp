// Forms as LibreOffice and Gnumeric write them, and the shared corpus of real-world files.
#include <gtest/gtest.h>

#include <functional>

#include "forms/form_rows.h"
#include "forms/read_file.h"
#include "platform/error.h"
#include "support/temp_tree.h"

namespace zorva {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The values of tests/data's "form" that both readers agree on, rows 2 to 20.
FormRow common_values() {
  // The order is that of common_labels, entry for entry, 19 in each. "None - x" belongs to
  // "Missing", which has a note but no value, and the last 0 is the false of "Flag". Whole numbers
  // are expected as integers and the others as doubles.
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

// Takes `a` by value and returns it, so calls can be nested without changing the shared lists.
FormRow concat(FormRow a, const FormRow& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The parameter is the name of a folder under the test data, one for each program that wrote the
// files.
class WrittenBy : public testing::TestWithParam<std::string> {};

// The workbook form ends after "Label only". That row has no value, so the body closes with one
// empty entry and stays as long as the header.
TEST_P(WrittenBy, WorkbookForm) {
  const fs::path form = test::test_data() / GetParam() / "form.xlsx";
  EXPECT_EQ(read_file(form, ReadType::header),
            concat(concat({"ID"}, common_labels()), {"Label only"}));
  EXPECT_EQ(read_file(form), concat(concat({"ID"}, common_values()), {{}}));
}

// The OpenDocument reader follows other rules: the body opens with "F-17" instead of repeating the
// label "ID", and a row with an empty label does not end the form but keeps its place, with the
// value "gap".
TEST_P(WrittenBy, OpenDocumentForm) {
  const fs::path form = test::test_data() / GetParam() / "form.ods";
  EXPECT_EQ(read_file(form, ReadType::header),
            concat(concat({"ID"}, common_labels()), {"Label only", {}, "After gap"}));
  EXPECT_EQ(read_file(form),
            concat(concat({"F-17"}, common_values()), {{}, "gap", std::int64_t{7}}));
}

// Both readers give nullopt for the no-data files, but they part over an empty A1: the workbook
// reader gives an empty row, while the OpenDocument reader keeps an empty label and reads on.
TEST_P(WrittenBy, SheetDataWithCapitalOrEmptyA1) {
  const fs::path dir = test::test_data() / GetParam();
  EXPECT_EQ(read_file(dir / "no-data.xlsx"), std::nullopt);
  EXPECT_EQ(read_file(dir / "no-data.ods"), std::nullopt);
  EXPECT_EQ(read_file(dir / "empty-a1.xlsx"), FormRow{});
  EXPECT_EQ(read_file(dir / "empty-a1.ods", ReadType::header), (FormRow{{}, "Age"}));
  EXPECT_EQ(read_file(dir / "empty-a1.ods"), (FormRow{"x", std::int64_t{30}}));
}

// Runs each WrittenBy test once for each folder. A new name here needs a folder with form, no-data
// and empty-a1, each as .xlsx and .ods.
INSTANTIATE_TEST_SUITE_P(Programs, WrittenBy, testing::Values("libreoffice", "gnumeric"));

// The suffix decides, not the content: .ods in lower case goes to the OpenDocument reader, and the
// other suffixes tried here go to the workbook reader.
TEST(ReadFile, ChoosesTheReaderBySuffix) {
  test::TempDir dir;
  const std::string ods = test::read_bytes(test::test_data() / "libreoffice" / "form.ods");
  const std::string xlsx = test::read_bytes(test::test_data() / "libreoffice" / "form.xlsx");
  test::write_bytes(dir.path() / "01-x.xlsm", xlsx);
  test::write_bytes(dir.path() / "01-x.anything", xlsx);
  // Both spellings get the same bytes, so the suffix alone accounts for the different outcomes
  // below.
  test::write_bytes(dir.path() / "01-x.ods", ods);
  test::write_bytes(dir.path() / "01-x.ODS", ods);  // upper case: read as a workbook
  EXPECT_TRUE(read_file(dir.path() / "01-x.xlsm"));
  EXPECT_TRUE(read_file(dir.path() / "01-x.anything"));
  EXPECT_EQ(read_file(dir.path() / "01-x.ods")->front(), CellValue("F-17"));
  try {
    read_file(dir.path() / "01-x.ODS");
    ADD_FAILURE() << "an OpenDocument file read as a workbook";
  } catch (const Error& error) {
    EXPECT_EQ(error.cause(), "not a workbook (an OpenDocument spreadsheet under a workbook name)");
    EXPECT_EQ(error.file(), dir.path() / "01-x.ODS");
  }
}

TEST(ReadFile, MissingFileNamesTheFileAndTheCause) {
  try {
    read_file("/nonexistent/01-x.xlsx");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    // The error has to carry the path as given, since the cause by itself does not say which file
    // failed.
    EXPECT_EQ(error.file(), fs::path("/nonexistent/01-x.xlsx"));
#ifdef _WIN32
    EXPECT_EQ(error.cause(), "cannot be opened (no such file or folder)");
#else
    EXPECT_EQ(error.cause(), "cannot be opened (No such file or directory)");
#endif
  }
}

// What reading a file in both modes gave: the failure, or whether both modes gave a row.
struct Read {
  std::optional<Error> failure;
  // True when both modes found a sheet, even if the row is empty; false after a failure or a
  // nullopt in either mode.
  bool rows = false;
};

// Reads every file of the corpus folders and has `check` look at each. False when the corpus is
// not there.
bool read_corpus(std::initializer_list<std::string_view> folders,
                 const std::function<void(const fs::path&, const Read&)>& check) {
  const fs::path root = test::corpus();
  if (root.empty()) return false;
  std::vector<fs::path> files;
  for (std::string_view folder : folders)
    for (const auto& entry : fs::recursive_directory_iterator(root / folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  // Directory order is unspecified, so sorting keeps the output of two runs comparable.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    Read read;
    try {
      // Without a sheet in header mode the body is not read. Only Error is caught; another
      // exception leaves the loop and fails the test.
      read.rows = read_file(file, ReadType::header) && read_file(file, ReadType::body);
    } catch (const Error& error) {
      read.failure = error;
    }
    check(file, read);
  }
  return true;
}

TEST(Corpus, EveryRenamedFileYieldsARow) {
  if (!read_corpus({"renamed"}, [](const fs::path&, const Read& read) {
        // The message is evaluated only when the check fails, that is when there is a failure to
        // dereference.
        EXPECT_FALSE(read.failure) << read.failure->cause();
        EXPECT_TRUE(read.rows) << "no sheet \"data\"";
      }))
    GTEST_SKIP() << "no corpus beside the repository";
}

// A file without a sheet "data" passes here, because `rows` is not looked at.
TEST(Corpus, OriginalsReadWithoutFailure) {
  if (!read_corpus({"xlsx", "xlsm", "ods"}, [](const fs::path&, const Read& read) {
        EXPECT_FALSE(read.failure) << read.failure->cause();
      }))
    GTEST_SKIP() << "no corpus beside the repository";
}

TEST(Corpus, BadFilesFailCleanly) {
  if (!read_corpus({"bad"}, [](const fs::path& file, const Read& read) {
        // ASSERT leaves just the lambda, so the next file is still read, and the lines below can
        // rely on a failure being there.
        ASSERT_TRUE(read.failure) << "read without an error";
        EXPECT_EQ(read.failure->file(), file);
        EXPECT_FALSE(read.failure->cause().empty());
      }))
    GTEST_SKIP() << "no corpus beside the repository";
}

TEST(Corpus, EdgeFilesReadOrFailCleanly) {
  if (!read_corpus({"edge"}, [](const fs::path& file, const Read& read) {
        // Either outcome will do, but a failure has to name the file being read.
        EXPECT_TRUE(!read.failure || read.failure->file() == file);
      }))
    GTEST_SKIP() << "no corpus beside the repository";
}

}  // namespace
}  // namespace zorva
