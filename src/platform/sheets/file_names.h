#pragma once

#include <string_view>

namespace zorva::platform {

/// The endings of the spreadsheet files the readers take, letter case counting: OpenDocument
/// spreadsheets, and workbooks with and without macros.
inline constexpr std::string_view opendocument_ending = ".ods";
inline constexpr std::string_view workbook_endings[] = {".xlsx", ".xlsm"};

/// Whether a file name ends as an OpenDocument spreadsheet.
constexpr bool opendocument_name(std::string_view name) {
  return name.ends_with(opendocument_ending);
}

/// Whether a file name ends as a spreadsheet the readers take.
constexpr bool spreadsheet_name(std::string_view name) {
  if (opendocument_name(name)) return true;
  for (std::string_view ending : workbook_endings)
    if (name.ends_with(ending)) return true;
  return false;
}

}  // namespace zorva::platform
