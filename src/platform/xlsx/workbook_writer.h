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
#include "platform/xlsx/workbook_xml.h"

namespace zorva::platform {

class DeflatedSheets;

/// Excel's limits: the rows and columns of a sheet, the characters (UTF-16 units) of a cell; and
/// the size from which the archive takes its 64-bit fields (ZIP64).
struct WorkbookLimits {
  std::uint32_t rows = 1'048'576;
  std::uint32_t columns = 16'384;
  std::size_t cell_units = 32'767;
  std::uint64_t zip64_from = 0xFFFF'FFFF;
};

/// What became of a field in the workbook.
enum class FieldFate {
  whole,
  cut,      ///< its text past the cell's limit is not in it
  dropped,  ///< past the sheet's last column: not in it
};

/// A workbook written at `path` under a name of this run's own until it is closed, made anew
/// there with its first table (a file of its name is replaced only as it takes its name; with no
/// table, none is made). Each table is a sheet named as asked, unless Excel holds the name
/// already in another letter case (then ` (2)`, ...); its first row is its header (where it has
/// one), frozen and filtered. A table past the sheet's rows goes on in a next sheet,
/// `NAME <continued> 2`, under its header again. Not closed, it leaves nothing.
///
/// The sheets' rows are deflated as they come, behind the caller on a thread of the writer's own,
/// into a file in the temporary folder, from which the workbook is assembled as it is finished:
/// no row, nor the header of a table, is held whole. Meanwhile the workbook's own file is kept
/// under its name in part without a descriptor.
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
  struct Table {
    std::string name;
    std::vector<std::size_t> sheets;  // by their number in the workbook; the last is written
    // The header row's XML, where it has one, in the scratch file: where its pieces lie.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> header_pieces;
    bool has_header = false;
    std::vector<std::uint8_t> header_widths;
    std::uint32_t header_columns = 0;
  };
  void begin();
  void new_sheet(Table& table);
  // Writes the table's header row into its sheet under way, as its first.
  void repeat_header(const Table& table);
  // Hands the rows gathered over to the deflater, behind.
  void hand_over();
  // Stores the header row's XML gathered in the scratch file.
  void store_header();
  void write_package();

  Path path_;
  std::string continued_;
  WorkbookLimits limits_;
  std::optional<OutputFile> file_;
  std::unique_ptr<DeflatedSheets> sheets_;
  std::vector<Table> tables_;
  std::vector<std::string> sheet_names_;
  std::vector<SheetShape> shapes_;    // by sheet
  std::vector<std::string> letters_;  // of the columns, as far as cells were written
  // The rows gathered for the deflater, of one sheet.
  std::string xml_;
  std::size_t xml_sheet_ = 0;
  // The row under way: its table, its sheet, its number's text, its column, whether it is the
  // header (its XML gathered for the scratch file of headers).
  Table* row_table_ = nullptr;
  std::size_t row_sheet_ = 0;
  std::string row_number_;
  std::uint32_t column_ = 0;
  bool header_row_ = false;
  std::string header_xml_;
  std::string ref_;  // a cell's reference, its storage reused
};

}  // namespace zorva::platform
