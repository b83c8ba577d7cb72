#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace zorva {

/// What kind of failure an Error is, set where the failure is made: the words the coordinator is
/// told and what the run does next are chosen by it, never by the text of its cause.
enum class Failure {
  // A form's file that cannot be read as a form.
  damaged,  ///< its package, its XML or its values
  not_a_spreadsheet,
  empty_file,
  legacy_xls,  ///< an old .xls workbook under a new name
  password,
  opendocument_as_workbook,  ///< an OpenDocument file under a workbook name
  workbook_as_ods,           ///< a workbook under an .ods name
  too_large,                 ///< far larger than any form
  bomb,                      ///< a part that inflates far beyond any form
  too_much_text,
  nested_too_deep,
  entity_declarations,
  // A file that cannot be opened or read.
  open_elsewhere,  ///< open in another program, which shares it with no one
  no_access,
  gone,
  not_a_file,
  cannot_open,
  cannot_read,
  // The run's own: it ends at once.
  out_of_memory,
  cannot_list,
  no_working_folder,
  cannot_create_folder,
  cannot_create,
  output_open_elsewhere,  ///< a table or report held open in another program
  disk_full,
  cannot_write,
  cannot_remove,
  output_failed,  ///< standard output
  unexpected,
};

/// The cause of every failure for want of memory: a failure of the run, whatever file it names.
inline constexpr const char* out_of_memory = "out of memory";

/// The one failure of a run: its kind, the file it concerns, when known, and the cause in plain
/// words for whoever fixes the file.
class Error : public std::exception {
 public:
  Error(Failure kind, std::string cause) : kind_(kind), cause_(std::move(cause)) {}
  Error(Failure kind, std::filesystem::path file, std::string cause)
      : kind_(kind), file_(std::move(file)), cause_(std::move(cause)) {}

  const char* what() const noexcept override { return cause_.c_str(); }
  Failure kind() const { return kind_; }
  const std::string& cause() const { return cause_; }
  const std::optional<std::filesystem::path>& file() const { return file_; }

  /// Names the file, unless a deeper layer named one already.
  void set_file_if_unset(const std::filesystem::path& file) {
    if (!file_) file_ = file;
  }

 private:
  Failure kind_;
  std::optional<std::filesystem::path> file_;
  std::string cause_;
};

}  // namespace zorva
