#pragma once

#include <string>

#include "forms/cell_value.h"

namespace zorva {

/// The text form of a value: the one rule used by the CSV tables and by the note join.
std::string cell_text(const CellValue& value);

/// Appends the text form of a value to out, reusing its storage.
void append_cell_text(std::string& out, const CellValue& value);

}  // namespace zorva
