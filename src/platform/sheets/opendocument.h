#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/cell_value.h"
#include "platform/sheets/sheet_limits.h"
#include "platform/xml/xml_events.h"

namespace zorva::platform {

/// One row of a table as columns A to C show it, standing for `repeat` equal rows.
struct TableRow {
  std::uint32_t repeat = 1;
  /// Cells up to the last one in A to C that is not blank; 0 for a row without cells.
  unsigned length = 0;
  /// A text of a column that is not used (see open_table) is given as an empty text.
  CellValue cells[read_columns];
};

/// Columns of a table, as a set of bits: bit 0 for A, 1 for B, 2 for C.
inline constexpr unsigned column_a = 1, column_b = 2, column_c = 4;

/// An OpenDocument spreadsheet (.ods) over its bytes in memory; content.xml is parsed as a
/// stream, tables before the one asked for are passed over, and reading ends with that table.
class OpenDocument {
 public:
  /// Opens the package; the bytes must outlive the document. Tables before the one asked for
  /// are scanned past by default (see SkipBy).
  explicit OpenDocument(std::string_view bytes, SkipBy skip_by = SkipBy::scan);
  OpenDocument(const OpenDocument&) = delete;
  OpenDocument& operator=(const OpenDocument&) = delete;
  ~OpenDocument();

  /// Reads up to the table of this exact name; false when the document has none. The texts of
  /// cells are built only in the columns used; in the others they are only measured.
  bool open_table(std::string_view name, unsigned used_columns = column_a | column_b | column_c);

  /// The names of the tables before the one open_table asked for: all of them where it gave
  /// false.
  const SheetNames& table_names() const;

  /// The columns used from the next row on (see open_table).
  void use_columns(unsigned used_columns);

  /// The next row of the open table, or nullptr after its last row. The rows of a table end
  /// after its 1,048,576th row. Before nullptr the rest of content.xml is read, unparsed, so that
  /// damage past the table (a bad CRC-32) is refused too.
  const TableRow* next_row();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorva::platform
