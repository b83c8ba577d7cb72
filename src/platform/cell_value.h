#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zorva {

/// A time of day, from midnight, below 24 hours.
struct TimeOfDay {
  std::chrono::microseconds since_midnight;
  bool operator==(const TimeOfDay&) const = default;
};

/// A length of time; may be negative.
struct Duration {
  std::chrono::microseconds length;
  bool operator==(const Duration&) const = default;
};

using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

/// One cell's value; std::monostate is the empty cell.
using CellValue = std::variant<std::monostate, std::string, std::int64_t, double, bool, DateTime,
                               std::chrono::year_month_day, TimeOfDay, Duration>;

/// The values read from one form: its labels (header) or its field values (body).
using FormRow = std::vector<CellValue>;

/// Whether the value is the empty cell.
inline bool is_empty(const CellValue& value) {
  return std::holds_alternative<std::monostate>(value);
}

}  // namespace zorva
