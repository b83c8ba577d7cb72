// The report of the forms that do not fit their table (kontrola.txt), and its console line.
// Their wording is quoted in README.md (both languages, under what a run writes and under
// Windows) and in the guide src/app/windows/NAVOD.txt: a change here changes them too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/labels.h"

namespace zorva {

/// The forms of one table that do not fit it.
struct TableCheck {
  std::string table;        ///< the table's file name
  std::string header_form;  ///< the path of the form its header came from (the group's first)
  bool has_header = true;   ///< false: that form has no sheet "data"
  /// Each form that does not fit (its path) and where; without a header, every form with a row.
  std::vector<std::pair<std::string, std::optional<Misfit>>> forms;
};

/// A form that cannot be read, and why.
struct FormFailure {
  std::string form;  ///< its path
  std::string cause;
};

/// The text of kontrola.txt after a run that failed at forms: that its tables are incomplete,
/// and each form that cannot be read.
std::string failure_report_text(const std::vector<FormFailure>& failures,
                                std::string_view line_end);

/// Writes that kontrola.txt into the output folder.
void write_failure_report(const std::filesystem::path& folder,
                          const std::vector<FormFailure>& failures);

/// The text of kontrola.txt, lines ended by line_end: the tables with forms that do not fit,
/// or one line that all do.
std::string fit_report_text(const std::vector<TableCheck>& tables, std::string_view line_end);

/// The console line for this many forms that do not fit; empty for none.
std::string fit_console_line(std::uint64_t misfits);

/// Writes kontrola.txt into the output folder: UTF-8 with a byte-order mark, so that every
/// Notepad shows it right.
void write_fit_report(const std::filesystem::path& folder, const std::vector<TableCheck>& tables);

}  // namespace zorva
