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

/// A member that a copy copies by hand: the type that holds one is not trivially copyable.
struct CopiedByHand {
  CopiedByHand() = default;
  CopiedByHand(const CopiedByHand&) noexcept {}
  CopiedByHand& operator=(const CopiedByHand&) noexcept { return *this; }
  bool operator==(const CopiedByHand&) const { return true; }
};

/// A length of time; may be negative.
struct Duration {
  std::chrono::microseconds length;
  // GCC 12's std::variant takes a variant of only trivially copyable types and strings for one
  // that is never valueless, and so destroys a value never made where its copy throws (a string's
  // copy that runs out of memory): the process crashed. One kind that is not trivially copyable
  // makes it look at what it holds.
  [[no_unique_address]] CopiedByHand copied{};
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
