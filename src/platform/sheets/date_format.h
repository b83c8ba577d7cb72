#pragma once

#include <string_view>

#include "platform/cell_value.h"

namespace zorva::platform {

/// What a number format shows of a date or time.
struct DateTokens {
  bool date = false;     ///< a year, month or day
  bool time = false;     ///< an hour, minute, second or AM/PM
  bool elapsed = false;  ///< [h], [m] or [s]: a length of time
  bool any() const { return date || time || elapsed; }
  bool operator==(const DateTokens&) const = default;
};

/// The date and time tokens of a number format code, outside quoted text, escapes and
/// bracketed sections other than elapsed markers.
DateTokens date_tokens(std::string_view format_code);

/// The code of a built-in number format that shows a date or time, or empty.
std::string_view builtin_date_format(unsigned id);

/// A serial day number under a format with these tokens: a date, date-time, time of day or
/// duration; the number itself when it is negative or past 9999-12-31.
CellValue serial_value(const CellValue& number, DateTokens tokens, bool date1904);

}  // namespace zorva::platform
