#include "app/fit_check.h"

#include "forms/cell_text.h"
#include "platform/os/fs.h"
#include "platform/text/byte_literal.h"

namespace zorva {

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

std::string failure_report_text(const std::vector<FormFailure>& failures,
                                std::string_view line_end) {
  std::string text =
      "Agregace se nezdařila: tabulky v této složce jsou neúplné a nesmí se použít. Opravte nebo "
      "odstraňte formuláře níže a spusťte agregaci znovu.";
  text += line_end;
  text += line_end;
  text += "Formuláře, které nelze přečíst: " + std::to_string(failures.size());
  text += line_end;
  for (const FormFailure& failure : failures) {
    text += platform::utf8_escaped(failure.form) + ": " + platform::utf8_escaped(failure.cause);
    text += line_end;
  }
  return text;
}

namespace {

void write_report(const std::filesystem::path& folder, const std::string& text) {
  platform::OutputFile file(folder / platform::path_from_bytes("kontrola.txt"),
                            platform::OutputFile::Mode::replace);
  file.write("\xEF\xBB\xBF");
  file.write(text);
  file.close();
}

}  // namespace

void write_failure_report(const std::filesystem::path& folder,
                          const std::vector<FormFailure>& failures) {
  write_report(folder, failure_report_text(failures, platform::text_line_end));
}

void write_fit_report(const std::filesystem::path& folder, const std::vector<TableCheck>& tables) {
  write_report(folder, fit_report_text(tables, platform::text_line_end));
}

}  // namespace zorva
