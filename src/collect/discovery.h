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

/// Every form file below cwd, grouped by prefix; reads the file system only.
Forms discover(const std::filesystem::path& cwd, const PrefixTypes& types);

}  // namespace zorva
