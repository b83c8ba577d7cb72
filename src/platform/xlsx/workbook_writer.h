// A workbook of tables that Excel opens right by a double-click, in every locale: one sheet a
// table, its cells typed, written as its records come in memory that does not grow with them,
// and at its name only once whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cell_value.h"
#include "platform/os/fs.h"
#include "platform/os/output_file.h"
#include "platform/xlsx/typed_cell.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace zorva::platform {

/// Excel's limits: the rows and columns of a sheet, the characters (UTF-16 units) of a cell; and
/// the writer's own, the bytes of texts a row may hold while it is written (the library holds a
/// row whole, a control character as seven bytes), so that a form of a few kilobytes whose one
/// long text thousands of cells repeat never costs gigabytes here.
struct WorkbookLimits {
  std::uint32_t rows = 1'048'576;
  std::uint32_t columns = 16'384;
  std::size_t cell_units = 32'767;
  std::size_t row_bytes = 64u << 20;
};

/// What became of a field in the workbook.
enum class FieldFate {
  whole,
  cut,      ///< its text past the cell's limit is not in it
  dropped,  ///< past the sheet's last column: not in it
};

/// A workbook written at `path` under a name of this run's own until it is closed, made anew
/// there with its first table (a file of its name is replaced only as it takes its name; with no
/// table, none is made). Each table is a sheet named
/// as asked, unless Excel holds the name already in another letter case (then ` (2)`, ...); its
/// first row is its header (where it has one), frozen and filtered. A table past the sheet's rows
/// goes on in a next sheet, `NAME <continued> 2`, under its header again. Not closed, it leaves
/// nothing. The library's work is done on a thread behind the caller, the rows handed to it
/// (within 16 MiB of texts not yet written); what fits is decided as the caller gives a field.
class WorkbookWriter {
 public:
  WorkbookWriter(const Path& path, std::string continued, WorkbookLimits limits = {});
  WorkbookWriter(const WorkbookWriter&) = delete;
  WorkbookWriter& operator=(const WorkbookWriter&) = delete;
  ~WorkbookWriter();

  /// A table's first sheet; its index for begin_row. Throws Error naming the workbook.
  std::size_t add_table(std::string_view name);
  /// Begins a row of the table: its header (`header`, first), then its records. A table's next
  /// sheets begin with its header again; a table without one, with its records alone.
  void begin_row(std::size_t table, bool header = false);
  /// The row's next field: its value and its text in the table.
  FieldFate field(const CellValue& value, std::string_view text);
  /// Ends the row.
  void end_row();
  /// Writes the workbook out, under its name in part; throws Error naming it. Nothing of no
  /// table.
  void finish();
  /// Gives the finished workbook its name; throws Error naming it.
  void take_name();

  /// The sheet's name for `name`, where `taken` holds the names of the sheets before it: Excel
  /// tells names apart whatever their letter case.
  static std::string sheet_name(std::string_view name, const std::vector<std::string>& taken);

 private:
  // A cell as the library is given it: its kind and value, and what is shown of it (its text,
  // for a text; for a column's width, its length).
  struct Cell {
    TypedCell cell;
    std::size_t shown = 0;
    std::string text;
  };
  // A row handed to the writer behind the run; a table with no cells (`name` given): a table to
  // add.
  struct Row {
    std::size_t table = 0;
    bool header = false;
    std::string name;
    std::vector<Cell> cells;
    std::size_t bytes = 0;  // of its texts
  };
  struct Sheet {
    lxw_worksheet* sheet = nullptr;
    std::uint32_t rows = 0;  // written
    std::uint32_t columns = 0;
    std::vector<std::uint8_t> widths;  // by column, in characters
  };
  struct Table {
    std::string name;
    std::vector<Sheet> sheets;  // the last is written
    std::vector<Cell> header;   // the header row as written, to head a next sheet
  };
  struct Behind;
  void begin();
  // Hands the row to the writer behind, or writes it where there is none; throws its failure.
  void hand(Row row);
  // On the writer behind (or the caller, where there is none): the library's calls.
  void write(Row& row);
  Sheet& new_sheet(Table& table);
  void write_cell(Sheet& sheet, std::uint32_t column, const Cell& cell);
  void end_sheet(Sheet& sheet);
  // Waits for the writer behind to end; throws its failure.
  void stop_behind();
  [[noreturn]] void fail(int error) const;

  Path path_;
  std::optional<OutputFile> file_;
  std::string library_path_;
  std::string continued_;
  WorkbookLimits limits_;
  lxw_workbook* book_ = nullptr;
  lxw_format* date_ = nullptr;
  lxw_format* date_time_ = nullptr;
  lxw_format* time_ = nullptr;
  // The writer's own, once it runs: the caller's again once it ended.
  std::vector<Table> tables_;
  std::vector<std::string> sheet_names_;
  // The caller's: the tables added, and the row under way.
  std::size_t table_count_ = 0;
  Row row_;
  std::uint32_t column_ = 0;
  std::unique_ptr<Behind> behind_;
};

}  // namespace zorva::platform
