// How a cell's value goes into a workbook that Excel opens right: by the kind the form's cell had,
// where Excel can hold it exactly and show it as the table's text shows it; as that text where it
// cannot.
#pragma once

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

/// The cell for `value`: a number where a double holds it exactly and Excel keeps and shows it
/// whole, in 15 significant digits at most and within its range (0.30000000000000004,
/// 1234567890123456, 1e-320: text); a date, date-time or time of whole seconds within Excel's
/// calendar (from 1900-03-01, before which Excel counts a day that never was, to 9999-12-31) as a
/// date; anything else (a duration, a number not finite, a time with a fraction of a second, a
/// boolean, which the table shows as True or False, a text) as its text.
TypedCell typed_cell(const CellValue& value);

}  // namespace zorva::platform
