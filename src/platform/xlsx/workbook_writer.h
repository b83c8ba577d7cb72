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
/// the writer's own, the bytes a row's texts may take in the library while it is written (it
/// holds a row whole, each text in seven bytes a byte: some 9 MiB of a row's texts), so that a
/// form of a few kilobytes whose one long text thousands of cells repeat never costs gigabytes
/// here.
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
/// nothing.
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

  /// The name the library is given for the workbook written under `part`: its path from the
  /// working folder where it lies below it, else its whole path. The library opens it through
  /// the narrow API, in the ANSI code page on Windows, where a working folder "Formuláře" would
  /// not open; the output folder's and the file's names are ASCII. (Wine takes any name, so the
  /// rule is held as a table.)
  static std::string library_path(const Path& part, const Path& working_folder);
  /// The sheet's name for `name`, where `taken` holds the names of the sheets before it: Excel
  /// tells names apart whatever their letter case.
  static std::string sheet_name(std::string_view name, const std::vector<std::string>& taken);

 private:
  struct Sheet {
    lxw_worksheet* sheet = nullptr;
    std::uint32_t rows = 0;  // written
    std::uint32_t columns = 0;
    std::vector<std::uint8_t> widths;  // by column, in characters
  };
  struct Table {
    std::string name;
    std::vector<Sheet> sheets;  // the last is written
    // The header row as written, to head a next sheet: each field's cell and text.
    std::vector<std::pair<TypedCell, std::string>> header;
  };
  void begin();
  Sheet& new_sheet(Table& table);
  void write_cell(Sheet& sheet, std::uint32_t column, const TypedCell& cell, std::string_view text);
  void end_sheet(Sheet& sheet);
  // Throws std::bad_alloc where `bytes` cannot be had.
  static void ask_for_room(std::size_t bytes);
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
  std::vector<Table> tables_;
  std::vector<std::string> sheet_names_;
  // The row under way: its table, its column, whether it is the header.
  Table* row_table_ = nullptr;
  std::uint32_t column_ = 0;
  std::size_t row_bytes_ = 0;  // of texts the row holds
  bool header_row_ = false;
  std::string text_;  // a cell's text, its storage reused
};

}  // namespace zorva::platform
