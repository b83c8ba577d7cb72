#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <variant>

#include "forms/cell_text.h"
#include "platform/cell_value.h"
#include "platform/error.h"

namespace zorva {

// Shows a value with its kind, so that a failing comparison tells 42 from 42.0 from "42".
inline void PrintTo(const CellValue& value, std::ostream* os) {
  static constexpr const char* kinds[] = {"empty",    "text", "integer",     "real",    "boolean",
                                          "datetime", "date", "time of day", "duration"};
  static_assert(std::size(kinds) == std::variant_size_v<CellValue>, "a name for each kind");
  *os << kinds[value.index()] << "(" << cell_text(value) << ")";
}

namespace test {

/// What `read` gives (a text that shows its result), or the cause it fails with.
template <typename Read>
std::string result_or_cause(Read&& read) {
  try {
    return read();
  } catch (const Error& error) {
    return error.cause();
  }
}

}  // namespace test
}  // namespace zorva
