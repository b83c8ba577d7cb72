#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/prefix_types.h"

namespace zorva {

/// A form file's full path in the platform's own string form: tens of thousands of them stay
/// small, where std::filesystem::path would keep each one's components besides.
using FormPath = std::filesystem::path::string_type;

/// The form files of one prefix as written in their names, in discovery order.
struct FormGroup {
  std::string key;
  std::vector<FormPath> paths;
};

/// The groups in the order their first files were found.
using Forms = std::vector<FormGroup>;

/// The group key of a file name, or nullopt when the name is no form's: it must end with
/// ".ods", ".xlsm" or ".xlsx" and its text before the first "-" must lower to a type's key.
std::optional<std::string> form_prefix(std::string_view file_name, const PrefixTypes& types);

/// Whether a file name that is no form's is one a person would take for a form of a known type:
/// a known prefix (in any letter case) and "-", " -", " " or "_", with a spreadsheet ending in
/// another letter case (".XLSX", ".Ods") or of another spreadsheet format (".xls", ".xlsb",
/// ".fods"), or with one of the three endings. Never a lock file of an open workbook ("~$...").
bool near_miss_name(std::string_view file_name, const PrefixTypes& types);

/// Every form file below cwd, grouped by prefix; reads the file system only. The files whose
/// names are near misses go to `near_misses`, where it is given, in the order found.
Forms discover(const std::filesystem::path& cwd, const PrefixTypes& types,
               std::vector<FormPath>* near_misses = nullptr);

}  // namespace zorva
