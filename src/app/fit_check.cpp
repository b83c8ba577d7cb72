#include "app/fit_check.h"

#include <algorithm>

#include "forms/cell_text.h"
#include "platform/os/fs.h"
#include "platform/text/byte_literal.h"

namespace zorva {

std::string label_text(const CellValue& label) {
  std::string text;
  if (!is_empty(label)) append_cell_text(text, label);
  return text;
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

namespace {

// A label as the report quotes it: a label longer than any form's (a whole paragraph, millions
// of spaces) is cut, at a character's end, and "…" marks the cut.
std::string shown_label(std::string_view text) {
  constexpr std::size_t longest = 200;
  if (text.size() <= longest) return std::string(text);
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
}

}  // namespace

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
        differs_->header_label = shown_label(run.text);
        differs_->form_label = shown_label(text);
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

namespace {

// A label as a line of the report shows it, in Czech quotes.
std::string in_quotes(std::string_view label) {
  return "\xE2\x80\x9E" + platform::utf8_escaped(label) + "\xE2\x80\x9C";
}

std::string where(const Misfit& misfit) {
  switch (misfit.kind) {
    case Misfit::Kind::label:
      return "pole " + std::to_string(misfit.field) + " je v záhlaví " +
             in_quotes(misfit.header_label) + ", ve formuláři " + in_quotes(misfit.form_label);
    case Misfit::Kind::fewer:
      return "méně polí než v záhlaví (" + std::to_string(misfit.form_fields) + " místo " +
             std::to_string(misfit.header_fields) + ")";
    case Misfit::Kind::more:
      return "více polí než v záhlaví (" + std::to_string(misfit.form_fields) + " místo " +
             std::to_string(misfit.header_fields) + ")";
  }
  return {};
}

}  // namespace

std::string fit_report_text(const std::vector<TableCheck>& tables, std::string_view line_end) {
  std::uint64_t misfits = 0;
  for (const TableCheck& table : tables) misfits += table.forms.size();
  std::string text;
  if (misfits == 0) {
    text += "Všechny formuláře odpovídají záhlaví své tabulky.";
    text += line_end;
    return text;
  }
  text += "Formuláře, které neodpovídají záhlaví své tabulky: " + std::to_string(misfits);
  text += line_end;
  for (const TableCheck& table : tables) {
    if (table.forms.empty()) continue;
    text += line_end;
    const std::string first = platform::utf8_escaped(table.header_form);
    if (table.has_header)
      text += "Tabulka " + table.table + ", záhlaví ze souboru " + first + ":";
    else
      text += "Tabulka " + table.table + " je bez záhlaví: soubor " + first +
              ", první ve skupině, nemá list \xE2\x80\x9E"
              "data\xE2\x80\x9C. Formuláře, "
              "jejichž záznamy jsou proto bez popisků:";
    text += line_end;
    for (const auto& [form, misfit] : table.forms) {
      text += platform::utf8_escaped(form);
      if (misfit) text += ": " + where(*misfit);
      text += line_end;
    }
  }
  return text;
}

std::string fit_console_line(std::uint64_t misfits) {
  if (misfits == 0) return {};
  return "Pozor: formulare, ktere neodpovidaji zahlavi sve tabulky: " + std::to_string(misfits) +
         " (viz kontrola.txt)\n";
}

void write_fit_report(const std::filesystem::path& folder, const std::vector<TableCheck>& tables) {
  platform::OutputFile file(folder / platform::path_from_bytes("kontrola.txt"),
                            platform::OutputFile::Mode::replace);
  file.write(fit_report_text(tables, platform::text_line_end));
  file.close();
}

}  // namespace zorva
