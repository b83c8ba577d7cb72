#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collect/prefix_types.h"

namespace zorva {

/// A form file's path as discovery holds it: the folder it is in, held once for all the files
/// found in it, and its name. Tens of thousands of them stay small: a full path as text is a
/// hundred bytes and more, a std::filesystem::path keeps its components besides, where a form's
/// own name is a few dozen.
class FormPath {
 public:
  FormPath(std::shared_ptr<const std::filesystem::path> folder,
           std::filesystem::path::string_type name)
      : folder_(std::move(folder)), name_(std::move(name)) {}
  /// The file at `path`, alone in its folder.
  explicit FormPath(const std::filesystem::path& path);
  /// Its full path, as the walk found it.
  std::filesystem::path path() const { return *folder_ / name_; }
  explicit operator std::filesystem::path() const { return path(); }

 private:
  std::shared_ptr<const std::filesystem::path> folder_;
  std::filesystem::path::string_type name_;
};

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
