// The XML of a workbook's parts: a sheet's cells as its rows come, its head and tail once its
// rows are known, and the package's small parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/typed_cell.h"

namespace zorva::platform {

/// The letters of a column, from 0: A, ..., Z, AA, ...
std::string column_letters(std::uint32_t column);

/// What a cell shows: its characters, for its column's width, and whether its text was cut.
struct CellShown {
  std::size_t characters = 0;
  bool cut = false;
};
/// Appends the cell at `ref` (A1) holding `cell`, whose text in the table is `text`: a number in
/// its shortest form that gives the double back, a date in its format, a text as an inline
/// string (`append_cell_text`, within `most_units`). A blank cell is none.
CellShown append_cell(std::string& out, std::string_view ref, const TypedCell& cell,
                      std::string_view text, std::size_t most_units);

/// Appends `text` as a cell's text, XML-escaped, cut where Excel would cut it: its first
/// `most_units` UTF-16 units, at a character's end; Excel's escapes in it (_x0041_) escaped
/// (_x005F_x0041_), so that Excel shows them as written; a character XML cannot hold (a control
/// character other than tab and line feed, U+FFFE, U+FFFF) as Excel's escape of it (_x000D_);
/// the escaped text no longer than `most_units` characters either. Tells the characters it shows
/// and whether anything was cut.
CellShown append_cell_text(std::string& out, std::string_view text, std::size_t most_units);

/// The number of characters Excel shows for a text, for a column's width.
std::size_t shown_length(std::string_view text);

/// A sheet as its head and tail tell it, once its rows are known.
struct SheetShape {
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  bool first = false;  ///< the workbook's first sheet, shown as it opens
  /// Each column's width in characters, from the first.
  std::vector<std::uint8_t> widths;
};
/// The sheet's XML before its rows: its extent, its first row frozen, its columns' widths.
std::string sheet_head(const SheetShape& shape);
/// The sheet's XML after its rows: the filter over them.
std::string sheet_tail(const SheetShape& shape);

/// The package's small parts, for sheets named `names` (sheet1.xml, ...), whose extents are
/// `shapes`.
std::string content_types(std::size_t sheets);
std::string package_relationships();
std::string app_properties(const std::vector<std::string>& names);
std::string core_properties();
std::string workbook_part(const std::vector<std::string>& names,
                          const std::vector<SheetShape>& shapes);
std::string workbook_relationships(std::size_t sheets);
std::string styles_part();

}  // namespace zorva::platform
