// The workbook as it is written, read back by openpyxl (tests/support/check_workbook.py).
#include "platform/xlsx/workbook_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/error.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

namespace fs = std::filesystem;

std::string sheets_of(const fs::path& workbook) {
  const auto result = test::run_program(
      {"/usr/bin/python3", ZORVA_TEST_SUPPORT "/check_workbook.py", "--rows", workbook.string()},
      workbook.parent_path(), "");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return result.out;
}

void write_row(WorkbookWriter& book, std::size_t table, const FormRow& row, bool header = false) {
  book.begin_row(table, header);
  for (const CellValue& value : row) {
    const std::string text =
        std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "?";
    book.field(value, text);
  }
  book.end_row();
}

// Names as Excel tells them apart: whatever their letter case.
TEST(WorkbookWriter, SheetNamesAreOnceWhateverTheirCase) {
  EXPECT_EQ(WorkbookWriter::sheet_name("02a", {"01", "02A"}), "02a (2)");
  EXPECT_EQ(WorkbookWriter::sheet_name("02a", {"02A", "02a (2)"}), "02a (3)");
  EXPECT_EQ(WorkbookWriter::sheet_name("03", {"01", "02A"}), "03");
}

// Excel's limits, small here: a text past a cell's is cut, fields past the last column are left
// out, and a table past a sheet's rows goes on in a next sheet under its header again. Each is
// told by the field it befalls. Rows of two tables in turn, each in its sheet; the same whether
// the archive's 64-bit fields are taken where needed or everywhere.
TEST(WorkbookWriter, ExcelsLimitsAreNamedNeverBroken) {
  for (const std::uint64_t zip64_from : {WorkbookLimits{}.zip64_from, std::uint64_t{0}}) {
    test::TempDir dir;
    const fs::path path = dir.path() / "agregace.xlsx";
    {
      WorkbookWriter book(path, "pokračování",
                          {.rows = 3, .columns = 3, .cell_units = 4, .zip64_from = zip64_from});
      const std::size_t table = book.add_table("01");
      const std::size_t other = book.add_table("01");  // a second group of another letter case
      write_row(book, table, {std::string("ID"), std::string("Věk"), std::string("Pozn")}, true);
      write_row(book, other, {std::string("X")});  // a table without a header
      book.begin_row(table);
      EXPECT_EQ(book.field(std::string("A-1"), "A-1"), FieldFate::whole);
      EXPECT_EQ(book.field(std::int64_t{42}, "42"), FieldFate::whole);
      EXPECT_EQ(book.field(std::string("dlouhý"), "dlouhý"), FieldFate::cut);
      EXPECT_EQ(book.field(std::string("navíc"), "navíc"), FieldFate::dropped);
      book.end_row();
      for (int i = 0; i < 3; ++i) write_row(book, table, {std::string("B-" + std::to_string(i))});
      for (int i = 0; i < 3; ++i) write_row(book, other, {std::string("Y-" + std::to_string(i))});
      EXPECT_FALSE(fs::exists(path)) << "at its name only once whole";
      book.finish();
      book.take_name();
    }
    EXPECT_EQ(sheets_of(path),
              "sheet 01 frozen=A2 filter=A1:C3\n"
              "s:'ID'\ts:'Věk'\ts:'Pozn'\n"
              "s:'A-1'\tn:42\ts:'dlou'\n"
              "s:'B-0'\t-:\t-:\n"
              "sheet 01 (2) frozen=A2 filter=A1:A3\n"
              "s:'X'\n"
              "s:'Y-0'\n"
              "s:'Y-1'\n"
              "sheet 01 pokračování 2 frozen=A2 filter=A1:C3\n"
              "s:'ID'\ts:'Věk'\ts:'Pozn'\n"
              "s:'B-1'\t-:\t-:\n"
              "s:'B-2'\t-:\t-:\n"
              "sheet 01 (2) pokračování 2 frozen=A2 filter=A1\n"
              "s:'Y-2'\n")
        << zip64_from;
  }
}

// A workbook that is not finished leaves nothing, neither at its name nor in part; one of an
// earlier run at its name stands until the new one takes it.
TEST(WorkbookWriter, OneNotFinishedLeavesNothing) {
  test::TempDir dir;
  const fs::path path = dir.path() / "agregace.xlsx";
  {
    WorkbookWriter book(path, "pokračování");
    write_row(book, book.add_table("01"), {std::string("ID")});
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
  test::write_bytes(path, "an earlier run's");
  {
    WorkbookWriter book(path, "pokračování");
    write_row(book, book.add_table("01"), {std::string("ID")});
    book.finish();
    EXPECT_EQ(test::read_bytes(path), "an earlier run's");
    book.take_name();
  }
  EXPECT_TRUE(test::read_bytes(path).starts_with("PK"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zorva::platform
