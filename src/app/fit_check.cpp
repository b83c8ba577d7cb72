/*
 * Composes the Czech report kontrola.txt and the console line that points to it. The add_
 * functions append to a ReportText, which either gathers a string or passes each piece on to an
 * open file, so the same code serves the functions that return text and those that write the
 * report. A finished run's report has a summary count, then the forms that do not fit their
 * table's header, then the other findings; a failed run's puts the unreadable forms first. An
 * interrupted run gets a short fixed text. The order of the calls is the order in the file, as
 * nothing is rearranged afterwards.
 */
#include "app/fit_check.h"

#include "app/failure_words.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_set>

#include "forms/cell_text.h"
#include "platform/os/fs.h"
#include "platform/os/termination.h"
#include "platform/text/byte_literal.h"

namespace zorva {

namespace {

// A label as a line of the report shows it, in Czech quotes.
std::string in_quotes(std::string_view label) {
  // The bytes are the UTF-8 forms of the low opening and high closing quotation marks. Only the
  // label is escaped, so the marks themselves stay as they are.
  return "\xE2\x80\x9E" + platform::utf8_escaped(label) + "\xE2\x80\x9C";
}

// A form's path as the report shows it.
std::string shown(const FormPath* form) {
  return platform::utf8_escaped(platform::path_bytes(form->path()));
}

// The kind decides which members are read: a label misfit uses the field number and both labels,
// the other two the field counts. A form of 88 fields under a header of 90 gives "méně polí než v
// záhlaví (88 místo 90)".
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
  // Reached only by a kind without a case; the report line would then end after the colon.
  return {};
}

}  // namespace

ReportText& ReportText::operator+=(std::string_view text) {
  // A null file_ means the text is gathered in memory. Only writing to a file passes the safe
  // point, so building a string is not a place where the run can be ended.
  if (file_ != nullptr) {
    // A report of many lines is a run's last long work: a request to end the run is taken here.
    platform::RunEnding::safe_point();
    file_->write(text);  // gathered by the file into writes of its buffer's size
  } else
    text_ += text;
  return *this;
}

std::string fit_report_text(const std::vector<TableCheck>& tables, std::string_view line_end) {
  ReportText text;
  add_fit_report(text, tables, line_end);
  return text.str();
}

// Decides whether the header, and not the forms, is likely wrong. It counts the forms that differ
// from the header in exactly the same way and takes the largest such group. Forms that each differ
// in their own way say nothing against the header.
bool header_is_the_odd_one(const TableCheck& table) {
  if (!table.has_header) return false;
  // The key holds views of labels owned by the table's misfits, which outlive this map, so no
  // label is copied. Two misfits are alike only if kind, field, both labels and the form's field
  // count all agree.
  std::map<std::tuple<int, std::uint64_t, std::string_view, std::string_view, std::uint64_t>,
           std::uint64_t>
      alike;
  std::uint64_t most = 0;
  for (const auto& [form, misfit] : table.forms) {
    if (!misfit) continue;
    const auto key = std::make_tuple(static_cast<int>(misfit->kind), misfit->field,
                                     std::string_view(misfit->header_label),
                                     std::string_view(misfit->form_label), misfit->form_fields);
    // A new key starts at zero, so its first form makes it 1, and the largest group is known after
    // a single pass.
    most = std::max(most, ++alike[key]);
  }
  // With 3 fitting forms, 4 alike misfits make the header the odd one; with 4 fitting they do not,
  // as a tie favours the header. A single misfit is never enough, even where no form fits.
  return most >= 2 && most > table.fitting;
}

void add_fit_report(ReportText& text, const std::vector<TableCheck>& tables,
                    std::string_view line_end) {
  // The header form that is the odd one first: the forms named after it are most likely right.
  bool odd = false;
  for (const TableCheck& table : tables) {
    if (!header_is_the_odd_one(table)) continue;
    text += "Tabulka " + table.table +
            ": záhlaví tabulky je nejspíš ze starší nebo jiné šablony: " +
            platform::utf8_escaped(table.header_form) +
            "; dejte ho mimo složku a spusťte agregaci znovu";
    text += line_end;
    odd = true;
  }
  // One empty line after the last warning, however many tables had one, sets the warnings apart
  // from what follows.
  if (odd) text += line_end;
  std::uint64_t misfits = 0;
  // Forms of a table without a header are counted too, although they may have no misfit to
  // describe.
  for (const TableCheck& table : tables) misfits += table.forms.size();
  if (misfits == 0) {
    text += "Všechny formuláře odpovídají záhlaví své tabulky.";
    text += line_end;
    return;
  }
  text += "Formuláře, které neodpovídají záhlaví své tabulky: " + std::to_string(misfits);
  text += line_end;
  for (const TableCheck& table : tables) {
    if (table.forms.empty()) continue;
    text += line_end;
    // In a table without a header this still names a file: the first of the group, whose missing
    // sheet "data" is the reason there is no header.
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
      text += shown(form);
      // An entry without a misfit, as when there is no header to compare with, is shown as its
      // path alone.
      if (misfit) text += ": " + where(*misfit);
      text += line_end;
    }
  }
}

namespace {

// A section of findings: an empty line, its title with the count, then a line for each.
template <typename Item, typename Line>
void add_section(ReportText& text, std::string_view title, const std::vector<Item>& items,
                 Line line, std::string_view line_end) {
  // An empty list leaves no trace, not even a title, so callers can pass every list without
  // checking. The empty line comes before the title, so sections are set apart without a trailing
  // gap.
  if (items.empty()) return;
  text += line_end;
  text += std::string(title) + ": " + std::to_string(items.size());
  text += line_end;
  for (const Item& item : items) {
    text += line(item);
    text += line_end;
  }
}

// The names in first may be fewer than count, which is the full number. With a count of 7 and 5
// names kept, the text lists the five and ends with "a dalších 2".
std::string sheet_list(const platform::SheetNames& sheets) {
  if (sheets.count == 0) return "nemá žádný list";
  std::string text = sheets.count == 1 ? "list " : "listy ";
  for (std::size_t i = 0; i < sheets.first.size(); ++i) {
    if (i > 0) text += ", ";
    text += in_quotes(sheets.first[i]);
  }
  // The comparison keeps the unsigned subtraction from wrapping round and avoids a tail that
  // speaks of 0 more sheets.
  if (sheets.count > sheets.first.size())
    text += " a dalších " + std::to_string(sheets.count - sheets.first.size());
  return text;
}

}  // namespace

std::string findings_text(const Findings& findings, std::string_view line_end) {
  ReportText text;
  add_findings(text, findings, line_end);
  return text.str();
}

// The order of the calls is the order of the sections in the report. Each call supplies a title, a
// list and a function that turns one item into its line, without the line end, which add_section
// adds.
void add_findings(ReportText& text, const Findings& findings, std::string_view line_end) {
  add_section(
      text,
      "Formuláře bez listu \xE2\x80\x9E"
      "data\xE2\x80\x9C, z nichž se nic nepřevzalo (list se musí jmenovat přesně „data“)",
      findings.unused,
      [](const UnusedForm& unused) {
        return shown(unused.form) + ": " + sheet_list(unused.sheets);
      },
      line_end);
  add_section(
      text,
      "Soubory, které vypadají jako formuláře, ale jejich jméno neodpovídá pravidlu (nebyly "
      "přečteny ani započteny; jméno má začínat typem a pomlčkou, např. 01-, a končit .xlsx, "
      ".xlsm nebo .ods)",
      findings.near_misses, [](const FormPath* path) { return shown(path); }, line_end);
  add_section(
      text, "Záznamy shodné s dřívějším záznamem téže tabulky (nejspíš kopie formuláře)",
      findings.duplicates,
      [](const DuplicateRecord& duplicate) {
        return std::string(duplicate.table) + ": " + shown(duplicate.form) +
               " má stejný záznam jako " + shown(duplicate.earlier);
      },
      line_end);
  // Per table, in the order the tables first have one.
  std::vector<std::string_view> tables;
  // The map groups the values but sorts by table name, so the vector above remembers which table
  // came first. Findings for tables 02, 01, 02 come out as 02, 02, 01, with the order inside a
  // table kept.
  std::map<std::string_view, std::vector<const UnusedB1*>> of_table;
  for (const UnusedB1& b1 : findings.unused_b1) {
    auto& forms = of_table[b1.table];
    // An empty group means the table is new, so this test has to come before the push below.
    if (forms.empty()) tables.push_back(b1.table);
    // The pointers refer to elements of findings.unused_b1, which is const here, so they hold
    // until the section is written.
    forms.push_back(&b1);
  }
  std::vector<const UnusedB1*> by_table;  // by place, never a copy of a value
  by_table.reserve(findings.unused_b1.size());
  for (const std::string_view table : tables)
    for (const UnusedB1* b1 : of_table[table]) by_table.push_back(b1);
  add_section(
      text,
      "Hodnoty v buňce B1, které tabulka nedostane (záznam sešitu začíná buňkou A1; kód pacienta "
      "patří do pozdějšího řádku)",
      by_table,
      [](const UnusedB1* b1) {
        return std::string(b1->table) + ": " + shown(b1->form) + ": " + in_quotes(b1->value);
      },
      line_end);
  add_section(
      text,
      "Formuláře bez vyplněných hodnot (záznam nemá kromě prvního pole žádnou hodnotu; nejspíš "
      "nevyplněná šablona nebo prázdný formulář, který do tabulek nepatří)",
      findings.blank, [](const FormPath* form) { return shown(form); }, line_end);
  add_section(
      text,
      "Záznamy, které se do sešitu agregace.xlsx nevešly celé (Excel drží v buňce nejvýš 32 767 "
      "znaků a v řádku nejvýš 16 384 polí; tabulka CSV je má celé)",
      findings.workbook_cuts,
      [](const WorkbookCut& cut) {
        std::string line = std::string(cut.table) + ": " + shown(cut.form) + ": ";
        // Field numbers start at 1 here, so zero means no field was shortened; either part can
        // stand alone. With first_cut 12 and dropped 3 the line tells of field 12 shortened, then
        // "; ", then the last 3 fields missing.
        if (cut.first_cut > 0)
          line += "pole " + std::to_string(cut.first_cut) + " je v sešitu zkrácené";
        if (cut.first_cut > 0 && cut.dropped > 0) line += "; ";
        if (cut.dropped > 0)
          line += "v sešitu chybí posledních " + std::to_string(cut.dropped) + " polí";
        return line;
      },
      line_end);
  add_section(
      text,
      "Tabulky z dřívějšího běhu, které tento běh nepřepsal (jejich formuláře tento běh "
      "nenašel; tabulku smažte, nebo vraťte formuláře do složky a spusťte agregaci znovu)",
      findings.earlier_tables,
      [](const std::string& table) { return platform::utf8_escaped(table); }, line_end);
}

// Counts each file once, however many findings name it. Forms are told apart by the address of
// their FormPath, so this relies on all findings pointing to the same object for the same file. A
// form that does not fit and also has an unused B1 counts as 1; with two earlier tables the result
// is 3.
std::uint64_t files_named(const std::vector<TableCheck>& tables, const Findings& findings) {
  std::unordered_set<const FormPath*> files;
  for (const TableCheck& table : tables)
    for (const auto& [form, misfit] : table.forms) files.insert(form);
  for (const UnusedForm& unused : findings.unused) files.insert(unused.form);
  for (const FormPath* near_miss : findings.near_misses) files.insert(near_miss);
  // Only the later form is counted; the earlier one is named in the line just for comparison.
  for (const DuplicateRecord& duplicate : findings.duplicates) files.insert(duplicate.form);
  for (const UnusedB1& b1 : findings.unused_b1) files.insert(b1.form);
  for (const FormPath* blank : findings.blank) files.insert(blank);
  for (const WorkbookCut& cut : findings.workbook_cuts) files.insert(cut.form);
  // Earlier tables are names and not forms, so they cannot coincide with anything in the set and
  // are simply added.
  return files.size() + findings.earlier_tables.size();
}

void add_summary_line(ReportText& text, std::uint64_t named, bool forms_found,
                      std::string_view line_end) {
  // Tested before the count, so a run without forms gets this advice even if there are near
  // misses, which the findings then list. No empty line is added here because each section of
  // findings starts with its own.
  if (!forms_found) {
    text +=
        "Nebyl nalezen žádný formulář. Je program ve správné složce? Formuláře hledá ve složce, "
        "ve které je spuštěn, a v jejích podsložkách; jméno formuláře začíná typem a pomlčkou "
        "(např. 01-) a končí .xlsx, .xlsm nebo .ods.";
    text += line_end;
  } else if (named > 0) {
    text += "Formuláře a soubory, které je třeba zkontrolovat: " + std::to_string(named);
    text += line_end;
    text += line_end;
  }
}

// Tests in the same order as add_summary_line, so the console and the report tell the same story.
// The text keeps to ASCII, brings its own newline, and is empty when there is nothing to check.
std::string fit_console_line(std::uint64_t named, bool forms_found) {
  if (!forms_found)
    return "Pozor: nebyl nalezen zadny formular; je program ve spravne slozce? (viz "
           "kontrola.txt)\n";
  if (named == 0) return {};
  return "Pozor: formulare a soubory, ktere je treba zkontrolovat: " + std::to_string(named) +
         " (viz kontrola.txt)\n";
}

// Starts with the warning that the tables must not be used, since a failed run can leave
// incomplete ones in the folder. Each form then gets one line with its path, the advice and the
// technical cause.
void add_failure_report(ReportText& text, const std::vector<FormFailure>& failures,
                        std::string_view line_end) {
  text +=
      "Agregace se nezdařila: tabulky v této složce jsou neúplné a nesmí se použít. Opravte nebo "
      "odstraňte formuláře níže a spusťte agregaci znovu.";
  text += line_end;
  text += line_end;
  text += "Formuláře, které nelze přečíst: " + std::to_string(failures.size());
  text += line_end;
  for (const FormFailure& failure : failures) {
    text +=
        platform::utf8_escaped(failure.form) + ": " + reported_cause(failure.kind, failure.cause);
    text += line_end;
  }
}

std::string failure_report_text(const std::vector<FormFailure>& failures,
                                std::string_view line_end) {
  ReportText text;
  add_failure_report(text, failures, line_end);
  return text.str();
}

namespace {

// Puts the UTF-8 byte order mark in front, so that programs opening the file recognise its
// encoding. The text passed in must not have one already.
void write_report(const std::filesystem::path& folder, const std::string& text) {
  platform::write_whole_file(folder / platform::path_from_bytes("kontrola.txt"),
                             "\xEF\xBB\xBF" + text);
}

}  // namespace

void write_failure_report(const std::filesystem::path& folder,
                          const std::vector<FormFailure>& failures,
                          const std::vector<TableCheck>& tables, const Findings& findings) {
  // Declared before the ReportText that writes into it, so that it outlives it.
  platform::OutputFile file(folder / platform::path_from_bytes("kontrola.txt"),
                            platform::OutputFile::Mode::whole);
  ReportText text(file);
  // Must be the first thing written, as the mark counts only at the very start. The reports
  // written piece by piece add it themselves, since they do not go through write_report.
  text += "\xEF\xBB\xBF";
  add_failure_report(text, failures, platform::text_line_end);
  // All that is to be mended in one run: the forms that do not fit (of the tables before the
  // failure; no "all fit" of a run that stopped), then the other findings.
  if (std::ranges::any_of(tables, [](const TableCheck& t) { return !t.forms.empty(); })) {
    // The fit report does not begin with an empty line of its own, unlike the sections of
    // findings, so it is set apart here.
    text += platform::text_line_end;
    add_fit_report(text, tables, platform::text_line_end);
  }
  add_findings(text, findings, platform::text_line_end);
  // Comes after the last piece of text, as text still writes into this file up to here.
  file.close();
}

// Names no forms or findings, unlike the other two reports, so it needs nothing from the run that
// was cut short.
std::string interrupted_report_text(std::string_view line_end) {
  std::string text =
      "Agregace byla přerušena: tabulky v této složce jsou neúplné a nesmí se použít. Spusťte "
      "agregaci znovu a nechte ji doběhnout až do řádku „Agregace ZORVA byla uspesna!“.";
  text += line_end;
  return text;
}

void write_interrupted_report(const std::filesystem::path& folder) {
  write_report(folder, interrupted_report_text(platform::text_line_end));
}

void write_fit_report(const std::filesystem::path& folder, const std::vector<TableCheck>& tables,
                      const Findings& findings, bool forms_found) {
  platform::OutputFile file(folder / platform::path_from_bytes("kontrola.txt"),
                            platform::OutputFile::Mode::whole);
  ReportText text(file);
  text += "\xEF\xBB\xBF";
  // The total stands at the top of the report, so it is worked out from the complete lists before
  // any of them is written.
  add_summary_line(text, files_named(tables, findings), forms_found, platform::text_line_end);
  // Of no forms, nothing fits or does not: what else there is follows.
  if (forms_found) add_fit_report(text, tables, platform::text_line_end);
  // Written even when no form was found: a near miss listed here may be just why the folder seemed
  // empty.
  add_findings(text, findings, platform::text_line_end);
  file.close();
}

}  // namespace zorva
