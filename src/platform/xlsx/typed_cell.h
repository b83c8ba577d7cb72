// How a cell's value goes into a workbook that Excel opens right: by the kind the form's cell had,
// where Excel can hold it exactly and show it as the table's text shows it; as that text where it
// cannot.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cell_value.h"

namespace zorva::platform {

/// A value as a workbook cell holds it.
struct TypedCell {
  enum class Kind {
    blank,      ///< no cell: an empty value or an empty text
    number,     ///< `number`, the same double
    date,       ///< `number` days since Excel's day 0, shown as 2023-03-15
    date_time,  ///< the same with the time of day as its fraction, shown as 2023-03-15 10:20:30
    time,       ///< `number` a fraction of a day, shown as 10:30:00
    text,       ///< the table's text of the value
  };
  Kind kind = Kind::blank;
  double number = 0;
  bool operator==(const TypedCell&) const = default;
};

/// The cell for `value`: a number where it is one a double holds exactly and the workbook's 16
/// digits give back (0.30000000000000004 needs 17: text); a date, date-time or
/// time of whole seconds within Excel's calendar (from 1900-03-01, before which Excel counts a
/// day that never was, to 9999-12-31) as a date; anything else (a duration, a number past 2^53 or
/// not finite, a time with a fraction of a second, a boolean, which the table shows as True or
/// False, a text) as its text.
TypedCell typed_cell(const CellValue& value);

/// A text as a cell holds it, cut where Excel would cut it: its first `most_units` UTF-16 units,
/// at a character's end; Excel's escapes (_x0041_) in it escaped (_x005F_x0041_), so that Excel
/// shows them as written, and a control character other than tab and line feed as Excel's
/// escape of it (_x000D_); the escaped text no longer than `most_units` characters either, nor
/// taking more than `most_bytes` bytes as the library holds it (seven bytes a byte). `cut` tells
/// whether anything was cut; `held` gives the bytes it takes so.
std::string excel_text(std::string_view text, std::size_t most_units, std::size_t most_bytes,
                       bool& cut, std::size_t& held);

/// The number of characters Excel shows for a text, for a column's width.
std::size_t shown_length(std::string_view text);

}  // namespace zorva::platform
