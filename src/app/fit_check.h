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

#include "collect/discovery.h"
#include "forms/labels.h"
#include "forms/read_file.h"
#include "platform/os/output_file.h"

namespace zorva {

/// The forms of one table that do not fit it.
struct TableCheck {
  std::string table;        ///< the table's file name
  std::string header_form;  ///< the path of the form its header came from (the group's first)
  bool has_header = true;   ///< false: that form has no sheet "data"
  /// Each form that does not fit and where; without a header, every form with a row.
  std::vector<std::pair<const FormPath*, std::optional<Misfit>>> forms;
  /// How many forms fit the header, the form it came from counted.
  std::uint64_t fitting = 0;
};

/// Whether a table's header is the odd one: more of its forms part from it in the same way (the
/// same first difference, the same count of fields: forms of one other template) than fit it.
/// Its header form is then most likely of an older or another template.
bool header_is_the_odd_one(const TableCheck& table);

/// A form without a sheet "data", and the sheets it has.
struct UnusedForm {
  const FormPath* form;
  platform::SheetNames sheets;
};

/// A record the same as an earlier record of its table: a copied form.
struct DuplicateRecord {
  std::string_view table;
  const FormPath* form;
  const FormPath* earlier;  ///< the form whose record it repeats
};

/// A workbook form whose B1 holds a value its record does not take (the record begins with A1).
struct UnusedB1 {
  std::string_view table;
  const FormPath* form;
  std::string value;  ///< B1's text, cut past 200 bytes as the report quotes it
};

/// A record whose fields Excel cannot hold whole in the workbook beside the tables: a text past a
/// cell's characters, or fields past a sheet's columns. The table holds them whole.
struct WorkbookCut {
  std::string_view table;
  const FormPath* form;         ///< the form of the record (of the header, for a header record)
  std::uint64_t first_cut = 0;  ///< the first field cut, from 1; 0: none
  std::uint64_t dropped = 0;    ///< fields past the sheet's last column
};

/// What kontrola.txt names after a run that succeeded, beside the forms that do not fit: the
/// forms as discovery holds them and the tables' names as the run does, a few bytes each, made
/// into text only as the report is written.
struct Findings {
  std::vector<UnusedForm> unused;
  std::vector<const FormPath*> near_misses;  ///< files named almost as forms
  std::vector<DuplicateRecord> duplicates;
  std::vector<UnusedB1> unused_b1;
  /// Forms whose record has no value beyond its first field: a blank template, a form never
  /// filled in.
  std::vector<const FormPath*> blank;
  /// Records the workbook cannot hold whole.
  std::vector<WorkbookCut> workbook_cuts;
  /// Tables in the output folder that this run did not write (an earlier run's, of forms this
  /// run did not find), by their file names.
  std::vector<std::string> earlier_tables;
};

/// How many files kontrola.txt names, each once however many sections name it.
std::uint64_t files_named(const std::vector<TableCheck>& tables, const Findings& findings);

/// The text of a report as it is made: kept (for a look at it), or given to a file as it comes,
/// so that a report of a hundred thousand lines never stands in memory whole.
class ReportText {
 public:
  ReportText() = default;
  explicit ReportText(platform::OutputFile& file) : file_(&file) {}
  ReportText& operator+=(std::string_view text);
  /// The text kept; empty where a file takes it.
  const std::string& str() const { return text_; }

 private:
  platform::OutputFile* file_ = nullptr;
  std::string text_;
};

/// The sections of kontrola.txt on the findings, each after an empty line; none for none.
void add_findings(ReportText& text, const Findings& findings, std::string_view line_end);
std::string findings_text(const Findings& findings, std::string_view line_end);

/// A form that cannot be read, and why.
struct FormFailure {
  std::string form;  ///< its path
  Failure kind;
  std::string cause;
};

/// The text of kontrola.txt after a run that failed at forms: that its tables are incomplete,
/// and each form that cannot be read.
void add_failure_report(ReportText& text, const std::vector<FormFailure>& failures,
                        std::string_view line_end);
std::string failure_report_text(const std::vector<FormFailure>& failures,
                                std::string_view line_end);

/// Writes that kontrola.txt into the output folder, and below the forms that cannot be read
/// whatever else the run found before its failure and in its check of the forms after it: the
/// forms that do not fit, and the other findings.
void write_failure_report(const std::filesystem::path& folder,
                          const std::vector<FormFailure>& failures,
                          const std::vector<TableCheck>& tables, const Findings& findings);

/// The text of kontrola.txt after a run ended from outside (Ctrl+C, the window closed, a
/// signal): that its tables are incomplete, and what to do.
std::string interrupted_report_text(std::string_view line_end);

/// Writes that kontrola.txt into the output folder.
void write_interrupted_report(const std::filesystem::path& folder);

/// The text of kontrola.txt, lines ended by line_end: the tables with forms that do not fit,
/// or one line that all do.
void add_fit_report(ReportText& text, const std::vector<TableCheck>& tables,
                    std::string_view line_end);
std::string fit_report_text(const std::vector<TableCheck>& tables, std::string_view line_end);

/// The console line for this many forms and files that kontrola.txt names; empty for none. Of a
/// run that found no form, the line that says so.
std::string fit_console_line(std::uint64_t named, bool forms_found = true);

/// Writes kontrola.txt into the output folder: UTF-8 with a byte-order mark, so that every
/// Notepad shows it right.
void write_fit_report(const std::filesystem::path& folder, const std::vector<TableCheck>& tables,
                      const Findings& findings, bool forms_found = true);

/// The first line of kontrola.txt after a run that succeeded, which sums up what follows: that a
/// run found no form (is it in the right folder?), how many files need a look, or that none does.
void add_summary_line(ReportText& text, std::uint64_t named, bool forms_found,
                      std::string_view line_end);

}  // namespace zorva
