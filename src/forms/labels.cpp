/*
 * Folds a header's labels into runs of equal text and holds a form's labels against those runs as
 * the form is read. The comparison keeps a cursor into the runs, so its calls must come in field
 * order, and the misfit is asked for last because it compares the total counts of fields.
 */
#include "forms/labels.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <tuple>
#include <utility>

#include "forms/cell_text.h"

namespace zorva {

namespace {

std::string label_text(const CellValue& label) {
  std::string text;
  append_field_text(text, label);
  return text;
}

}  // namespace

std::string shown_text(std::string_view text) {
  constexpr std::size_t longest = 200;
  if (text.size() <= longest) return std::string(text);
  // Steps back over UTF-8 continuation bytes: where a two-byte character lies at bytes 199 and
  // 200, the cut moves from 200 to 199 and the whole character is left out.
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
}

namespace {

// Longer than this, a label is kept by its digests.
constexpr std::size_t longest_kept = 256;

std::pair<std::uint64_t, std::uint64_t> digests(std::string_view text) {
  std::uint64_t fnv = 0xcbf29ce484222325ull;
  for (const char ch : text) fnv = (fnv ^ static_cast<unsigned char>(ch)) * 0x100000001b3ull;
  return {fnv, std::hash<std::string_view>{}(text)};
}

}  // namespace

LabelRun::LabelRun(std::string_view label, std::uint64_t count) : count(count) {
  if (label.size() <= longest_kept) {
    text = label;
    return;
  }
  text = shown_text(label);
  length = label.size();
  std::tie(fnv, mixed) = digests(label);
}

bool LabelRun::is(std::string_view label) const {
  // Length 0 marks a label kept whole; a digested one is over 256 bytes, so the two cannot be
  // confused.
  if (length == 0) return label == text;
  return label.size() == length && digests(label) == std::make_pair(fnv, mixed);
}

HeaderLabels header_labels(const FormRow& header) {
  HeaderLabels labels;
  for (const CellValue& value : header) {
    const std::string text = label_text(value);
    if (!labels.empty() && labels.back().is(text))
      ++labels.back().count;
    else
      labels.emplace_back(text);
  }
  return labels;
}

// Only a reference to the header is kept, so the header must outlive the comparison and stay
// unchanged.
LabelComparison::LabelComparison(const HeaderLabels& header) : header_(header) {
  for (const LabelRun& run : header_) header_fields_ += run.count;
}

void LabelComparison::label(const CellValue& label, std::uint64_t count) {
  if (!differs_ && run_ < header_.size()) {
    // A text label is compared where it stands, not copied.
    std::string made;
    const auto* stored = std::get_if<std::string>(&label);
    if (stored == nullptr) made = label_text(label);
    const std::string_view text = stored != nullptr ? std::string_view(*stored) : made;
    std::uint64_t left = count;
    while (left > 0 && run_ < header_.size()) {
      const LabelRun& run = header_[run_];
      if (!run.is(text)) {
        differs_.emplace();
        differs_->kind = Misfit::Kind::label;
        // Fields already matched in this call count too: if the first run holds 3 labels and the
        // form gives 5 equal ones, the second run differs at field 0 + 3 + 1 = 4.
        differs_->field = fields_ + (count - left) + 1;
        differs_->header_label = shown_text(run.text);
        differs_->form_label = shown_text(text);
        break;
      }
      const std::uint64_t taken = std::min(left, run.count - run_taken_);
      left -= taken;
      run_taken_ += taken;
      if (run_taken_ == run.count) {
        ++run_;
        run_taken_ = 0;
      }
    }
  }
  fields_ += count;
}

std::optional<Misfit> LabelComparison::misfit() const {
  std::optional<Misfit> found = differs_;
  // A differing label takes precedence over a differing count.
  if (!found && fields_ != header_fields_) {
    found.emplace();
    found->kind = fields_ < header_fields_ ? Misfit::Kind::fewer : Misfit::Kind::more;
  }
  if (found) {
    found->header_fields = header_fields_;
    found->form_fields = fields_;
  }
  return found;
}

}  // namespace zorva
