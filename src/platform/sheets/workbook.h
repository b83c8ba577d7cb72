#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_value.h"
#include "platform/sheets/sheet_limits.h"
#include "platform/xml/xml_events.h"

namespace zorva::platform {

/// An Office Open XML workbook (.xlsx, .xlsm) over its bytes in memory, read for the values
/// last stored in it. Parts are inflated and parsed only as far as the questions asked need.
class Workbook {
 public:
  /// Opens the package and reads its sheet list; the bytes must outlive the workbook. What no
  /// value depends on is scanned past by default (see SkipBy).
  explicit Workbook(std::string_view bytes, SkipBy skip_by = SkipBy::scan);
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook();

  /// Makes the sheet of this exact name the one cell() reads; false when there is none.
  bool open_sheet(std::string_view name);
  /// The names of the sheets listed before the one open_sheet asked for: all of them where it
  /// gave false.
  const SheetNames& sheet_names() const;

  /// The value of the cell of the open sheet in row `row_number` (the first is 1) and column
  /// `column_index` (A is 0, up to read_columns - 1); empty for a cell without a value. Rows are
  /// read forward: asking for an earlier row than the last one asked for gives empty.
  CellValue cell(std::uint32_t row_number, unsigned column_index);

  /// Reads the rest of the parts that values came from (the sheet, the shared strings), so
  /// that damage past the place reading stopped at is refused too (their CRC-32 is checked).
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorva::platform
