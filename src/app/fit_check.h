// Whether each form fits its table: its labels held against the header record the table took
// from the group's first form, and the report of those that do not (kontrola.txt).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/read_file.h"

namespace zorva {

/// Where a form's fields first part from its table's header.
struct Misfit {
  enum class Kind { label, fewer, more };
  Kind kind = Kind::label;
  std::uint64_t field = 0;  ///< of the first label that differs, from 1
  std::string header_label;
  std::string form_label;
  std::uint64_t header_fields = 0;
  std::uint64_t form_fields = 0;
};

/// A label's text as the header record shows it: cell_text, an empty value as "".
std::string label_text(const CellValue& label);

/// A header's labels, equal ones in a row kept once (a repeated row of a thousand labels is one
/// run, as the form holds it).
struct LabelRun {
  std::string text;
  std::uint64_t count = 1;
};
using HeaderLabels = std::vector<LabelRun>;

/// The labels of a header record.
HeaderLabels header_labels(const FormRow& header);

/// One form's labels held against a header's as a body read hands them over.
class LabelComparison : public LabelSink {
 public:
  explicit LabelComparison(const HeaderLabels& header);
  void label(const CellValue& label, std::uint64_t count) override;
  /// Until the first difference, and while the header has labels left.
  bool wants_texts() const override { return !differs_ && run_ < header_.size(); }
  /// Where the form parts from the header, once its body is read; nullopt where it fits.
  std::optional<Misfit> misfit() const;

 private:
  const HeaderLabels& header_;
  std::uint64_t header_fields_ = 0;
  std::size_t run_ = 0;          // the header's run the next label is held against
  std::uint64_t run_taken_ = 0;  // how many of its labels are behind
  std::uint64_t fields_ = 0;
  std::optional<Misfit> differs_;  // at a label
};

/// The forms of one table that do not fit it.
struct TableCheck {
  std::string table;        ///< the table's file name
  std::string header_form;  ///< the path of the form its header came from (the group's first)
  bool has_header = true;   ///< false: that form has no sheet "data"
  /// Each form that does not fit (its path) and where; without a header, every form with a row.
  std::vector<std::pair<std::string, std::optional<Misfit>>> forms;
};

/// The text of kontrola.txt, lines ended by line_end: the tables with forms that do not fit,
/// or one line that all do.
std::string fit_report_text(const std::vector<TableCheck>& tables, std::string_view line_end);

/// The console line for this many forms that do not fit; empty for none.
std::string fit_console_line(std::uint64_t misfits);

/// Writes kontrola.txt into the output folder.
void write_fit_report(const std::filesystem::path& folder, const std::vector<TableCheck>& tables);

}  // namespace zorva
