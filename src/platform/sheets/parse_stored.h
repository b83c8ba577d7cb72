// Values from the texts a file stores (numbers, ISO 8601 dates, times and durations): the reverse
// of cell_text, which writes values as text.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/cell_value.h"

namespace zorva::platform {

/// A stored number: an integer when the text is a plain integer literal (sign and digits) that
/// fits in 64 bits, otherwise a real; nullopt when the text is no number.
std::optional<CellValue> number_value(std::string_view text);

/// An ISO 8601 date ("2023-03-15"), date-time ("2023-03-15T10:20:30.5") or time of day
/// ("10:20:30"); a zone suffix is ignored and second digits past the sixth are cut off.
std::optional<CellValue> iso_datetime_value(std::string_view text);

/// An ISO 8601 duration of days, hours, minutes and seconds ("-P1DT2H3M4.5S").
std::optional<std::chrono::microseconds> iso_duration(std::string_view text);

}  // namespace zorva::platform
