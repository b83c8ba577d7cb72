#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "forms/cell_text.h"
#include "forms/cell_value.h"

namespace zorva {

// Shows a value with its kind, so that a failing comparison tells 42 from 42.0 from "42".
inline void PrintTo(const CellValue& value, std::ostream* os) {
  static const char* const kinds[] = {"empty",    "text", "integer",     "real",    "boolean",
                                      "datetime", "date", "time of day", "duration"};
  *os << kinds[value.index()] << "(" << cell_text(value) << ")";
}

}  // namespace zorva
