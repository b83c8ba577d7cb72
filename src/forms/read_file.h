#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "forms/cell_value.h"

namespace zorva {

/// What a reader returns: the labels of the form's fields, or their values.
enum class ReadType { header, body };

/// Boolean true as the integer 1, false as 0; any other value unchanged.
CellValue convertIfBool(CellValue value);

/// The row of the form file's sheet "data", or nullopt when it has none: ".ods" paths are
/// read as OpenDocument spreadsheets, all others as workbooks. Throws Error naming the file.
std::optional<FormRow> read_file(const std::filesystem::path& form,
                                 ReadType read_type = ReadType::body);

/// The row of a workbook's (.xlsx, .xlsm) sheet "data", or nullopt when it has none.
std::optional<FormRow> read_xls(const std::filesystem::path& form,
                                ReadType read_type = ReadType::body);

/// The row of an OpenDocument spreadsheet's (.ods) table "data", or nullopt when it has none.
std::optional<FormRow> read_odt(const std::filesystem::path& form,
                                ReadType read_type = ReadType::body);

/// The workbook rules over the file's bytes in memory.
std::optional<FormRow> read_xls_bytes(std::string_view bytes, ReadType read_type);

/// The OpenDocument rules over the file's bytes in memory.
std::optional<FormRow> read_odt_bytes(std::string_view bytes, ReadType read_type);

}  // namespace zorva
