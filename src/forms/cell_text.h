#pragma once

#include <string>

#include "platform/cell_value.h"

namespace zorva {

/// The text form of a value: the one rule used by the CSV tables and by the note join.
std::string cell_text(const CellValue& value);

/// Appends the text form of a value to out, reusing its storage.
void append_cell_text(std::string& out, const CellValue& value);

/// Appends a value's text as a field of a table shows it: its text form, where an empty value is
/// an empty field, not "None".
void append_field_text(std::string& out, const CellValue& value);

}  // namespace zorva
