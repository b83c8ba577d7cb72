#include "forms/labels.h"

#include <algorithm>
#include <string_view>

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
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
}

HeaderLabels header_labels(const FormRow& header) {
  HeaderLabels labels;
  for (const CellValue& value : header) {
    std::string text = label_text(value);
    if (!labels.empty() && labels.back().text == text)
      ++labels.back().count;
    else
      labels.push_back({std::move(text)});
  }
  return labels;
}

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
      if (run.text != text) {
        differs_.emplace();
        differs_->kind = Misfit::Kind::label;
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
