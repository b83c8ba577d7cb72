// Whether a form fits its table: its labels held against the header record the table took from
// the group's first form, as the form's body is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cell_value.h"

namespace zorva {

/// Where a form's fields first part from its table's header.
/// A text from a form as kontrola.txt quotes it (a label, a B1 value): one longer than any form's
/// (a whole paragraph, millions of spaces) is cut past 200 bytes, at a character's end, and "…"
/// marks the cut. Cut where it is found, so that no finding holds such a text whole.
std::string shown_text(std::string_view text);

struct Misfit {
  enum class Kind { label, fewer, more };
  Kind kind = Kind::label;
  std::uint64_t field = 0;   ///< of the first label that differs, from 1
  std::string header_label;  ///< cut past 200 bytes, as a report quotes it
  std::string form_label;    ///< likewise
  std::uint64_t header_fields = 0;
  std::uint64_t form_fields = 0;
};

/// A header's labels, equal ones in a row kept once (a repeated row of a thousand labels is one
/// run, as the form holds it). A label longer than any template's (a paragraph, megabytes) is
/// kept as the report quotes it and known by its length and two digests of unrelated kinds, so
/// that a table's header never holds such a label whole.
struct LabelRun {
  /// Makes the run of `count` labels of this text.
  explicit LabelRun(std::string_view label, std::uint64_t count = 1);
  /// Whether `label` is this run's label.
  bool is(std::string_view label) const;
  std::string text;  ///< the label, or where it is long, as the report quotes it
  std::uint64_t count = 1;
  std::uint64_t length = 0;  ///< of a long label, else 0
  std::uint64_t fnv = 0, mixed = 0;
};
using HeaderLabels = std::vector<LabelRun>;

/// The labels of a header record, by their text as the table shows them.
HeaderLabels header_labels(const FormRow& header);

/// One form's labels held against a header's, in the order of the form's fields.
class LabelComparison {
 public:
  explicit LabelComparison(const HeaderLabels& header);
  /// The label of the next `count` fields (a repeated row stands for several): the value the
  /// header read gives for them.
  void label(const CellValue& label, std::uint64_t count);
  /// Whether the labels' texts still matter: until the first difference, and while the header
  /// has labels left. Where not, a label may come as any value that is not empty where the
  /// field's label is not, and only the count of fields matters.
  bool wants_texts() const { return !differs_ && run_ < header_.size(); }
  /// Where the form parts from the header, once all its labels are in; nullopt where it fits.
  std::optional<Misfit> misfit() const;

 private:
  const HeaderLabels& header_;
  std::uint64_t header_fields_ = 0;
  std::size_t run_ = 0;          // the header's run the next label is held against
  std::uint64_t run_taken_ = 0;  // how many of its labels are behind
  std::uint64_t fields_ = 0;
  std::optional<Misfit> differs_;  // at a label
};

}  // namespace zorva
