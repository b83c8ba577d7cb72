#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "forms/labels.h"
#include "platform/cell_value.h"
#include "platform/sheets/sheet_limits.h"

namespace zorva {

/// The most bytes a form file may hold: far more than any form has, and a file larger than that
/// is refused before it is read.
inline constexpr std::uint64_t max_form_bytes = 256u << 20;

/// What a reader returns: the labels of the form's fields, or their values.
enum class ReadType { header, body };

/// Boolean true as the integer 1, false as 0; any other value unchanged.
CellValue convertIfBool(CellValue value);

/// The row of the form file's sheet "data", or nullopt when it has none: ".ods" paths are
/// read as OpenDocument spreadsheets, all others as workbooks. Throws Error naming the file.
std::optional<FormRow> read_file(const std::filesystem::path& form,
                                 ReadType read_type = ReadType::body);

/// The header row of the form file `form` whose bytes are in memory, as read_file gives it.
std::optional<FormRow> read_header(const std::filesystem::path& form, std::string_view bytes);

/// What a reading of the form in `bytes` may hold in memory at once, about (the size its XML
/// inflates to, as the file declares it): for how many forms are read at once.
std::uint64_t reading_size(std::string_view bytes);

/// What one reading of a form's body gives.
struct BodyRead {
  std::optional<FormRow> row;    ///< as read_file gives it in body mode
  std::optional<Misfit> misfit;  ///< where the form's labels part from the header; none: they fit
  platform::SheetNames sheets;   ///< where there is no row: the sheets the form has
  /// A workbook's B1 where it holds a value other than A1's: the record never takes it.
  std::optional<CellValue> unused_b1;
};

/// The body row of the form file `form` whose bytes are in memory, its labels held against
/// `header` (the labels of its table's header record) in the same reading. Throws Error naming
/// the file.
BodyRead read_body(const std::filesystem::path& form, std::string_view bytes,
                   const HeaderLabels& header);

/// The row of a workbook's (.xlsx, .xlsm) sheet "data", or nullopt when it has none.
std::optional<FormRow> read_xls(const std::filesystem::path& form,
                                ReadType read_type = ReadType::body);

/// The row of an OpenDocument spreadsheet's (.ods) table "data", or nullopt when it has none.
std::optional<FormRow> read_odt(const std::filesystem::path& form,
                                ReadType read_type = ReadType::body);

/// The workbook rules over a file's bytes in memory.
std::optional<FormRow> read_xls_bytes(std::string_view bytes, ReadType read_type);

/// The OpenDocument rules over a file's bytes in memory.
std::optional<FormRow> read_odt_bytes(std::string_view bytes, ReadType read_type);

}  // namespace zorva
