#include "app/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "app/failure_words.h"
#include "app/fit_check.h"
#include "app/forms_ahead.h"
#include "app/read_order.h"
#include "app/summary.h"
#include "app/table.h"
#include "collect/discovery.h"
#include "forms/read_file.h"
#include "platform/error.h"
#include "platform/os/console.h"
#include "platform/os/fs.h"
#include "platform/os/output_file.h"
#include "platform/os/read_ahead.h"
#include "platform/os/termination.h"
#include "platform/text/byte_literal.h"
#include "platform/xlsx/workbook_writer.h"

namespace zorva {
namespace {

// The forms are read this far ahead of their turn: the round trips of a network drive overlap
// each other and the run's work, in bounded memory.
platform::ReadAhead::Bounds read_ahead() {
  // Under a low limit of descriptors, fewer reads at once, or none ahead: each holds one.
  const unsigned reads = std::min(platform::reads_in_flight(platform::usable_cores()),
                                  platform::descriptors_for_reading());
  // On a drive whose requests take long (a share over a VPN), up to 32 reads in flight, the
  // parses at once no more than `reads`.
  const unsigned most_reads = std::min(32u, platform::descriptors_for_reading());
  return {.reads = reads,
          .files = 2 * std::max(reads, 1u),
          .bytes = 64ull << 20,
          .file_bytes = max_form_bytes,
          .most_reads = std::max(reads, most_reads)};
}
// The records gathered are written out whenever the next form is not read yet, and at least
// this often, so that a run killed outright keeps the records of the forms it read but the last
// moment's; all of them on a signal to end it, before a failure is reported and at a group's
// end.
constexpr std::chrono::milliseconds flush_every{200};

// Before a form is taken: the gathered records go out first where it must be waited for.
void before_taking(FormsAhead& ahead, Table& table) {
  if (ahead.would_wait()) table.flush();
}

// The workbook of every table beside them, for Excel.
constexpr std::string_view workbook_name = "agregace.xlsx";
// The name of a table's next sheet, where it has more records than a sheet holds.
constexpr std::string_view continued_sheet = "pokračování";

// A file a run writes under its own name in part: a table's or a report's.
bool is_left_over(std::string_view name) {
  const auto of = platform::OutputFile::written_under(name);
  return of && (of->ends_with("-agregace.csv") || *of == "kontrola.txt" || *of == "info.txt" ||
                *of == workbook_name);
}

// The words for a run that goes on after a form that cannot be read, only to check the rest.
constexpr std::string_view checking_line =
    "Dalsi formulare se uz jen kontroluji: tabulky v teto slozce zustavaji neuplne a nesmi se "
    "pouzit.";

// Whether a failure is a form's own (it cannot be opened or read as a form), after which the run
// checks the other forms, rather than a failure of the run itself, which ends it at once.
bool is_form_failure(const Error& error, const std::filesystem::path& form) {
  return error.file() == form && is_a_forms_failure(error.kind());
}

// After the form at `failed_at` failed: takes each form after it, read and parsed, to name those
// that cannot be read either, and what kontrola.txt names beside them: the forms that do not fit
// their table, the copies, the blank forms, the B1 values and the forms without "data". `notes`
// are those of the failed form's table, none where the failure was its header's.
void check_rest(const std::filesystem::path& folder, FormsAhead& ahead,
                const std::vector<FormRead>& order, std::size_t failed_at,
                std::optional<TableNotes> notes, WrittenTables& written,
                std::vector<FormFailure>& failures) {
  ahead.check_only(order[failed_at].group_index);
  const FormPath* failed = order[failed_at].form;
  for (std::size_t i = failed_at + 1; i < order.size(); ++i) {
    platform::RunEnding::safe_point();
    const FormRead& read = order[i];
    const std::filesystem::path form = read.form->path();
    try {
      if (read.type == ReadType::header) {
        // A later group's header, which its forms are held against as though its table were
        // written. Where it cannot be read, its forms are held against none, and its form is
        // named by its body's reading.
        notes.reset();
        std::optional<FormRow> header;
        try {
          header = ahead.take_header(i);
        } catch (...) {
          ahead.publish_header(read.group_index, HeaderLabels{});
          throw;
        }
        notes = TableNotes::checked(folder, *read.group, header, written);
        ahead.publish_header(read.group_index, notes->header());
      } else if (read.form == failed) {
        ahead.skip(i);  // named already
      } else {
        BodyRead body = ahead.take_body(i);
        if (!body.row)
          written.note_unused(*read.form, std::move(body.sheets));
        else if (notes)
          notes->note_record(*read.form, body);
      }
    } catch (const Error& error) {
      if (!is_form_failure(error, form)) throw;
      if (read.type == ReadType::header || read.form == failed) continue;
      failures.push_back({platform::path_bytes(form), error.kind(), error.cause()});
      platform::write_error_line(failure_line(error));
    }
  }
}

// Writes each group's table: the header from its first form, then a record for each form with
// a sheet "data", each held against the header. Counts the forms in `stats` and `prefix_types`.
// At a form that cannot be read, the tables stay as they are and the other forms are only
// checked: `failures` names them all.
WrittenTables write_tables(const std::filesystem::path& folder, const Forms& forms,
                           platform::WorkbookWriter& workbook, PrefixTypes& prefix_types,
                           Stats& stats, std::vector<FormFailure>& failures) {
  const std::vector<FormRead> order = read_order(forms);
  FormsAhead ahead(order, forms.size(), read_ahead());
  WrittenTables written;
  std::optional<Table> table;
  FormType* type = nullptr;
  std::uint64_t forms_read = 0;
  platform::CountInTitle count(std::ranges::count(order, ReadType::body, &FormRead::type));
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Between records, before the next progress line: a run ended from outside has the record
    // of every form whose line it showed but the one it was reading.
    platform::RunEnding::safe_point();
    const FormRead& read = order[i];
    const std::filesystem::path form = read.form->path();
    try {
      if (read.type == ReadType::header) {
        if (table) {
          table->close();
          table.reset();
          platform::RunEnding::safe_point();  // no next table for a run that ends
        }
        table.emplace(folder, *read.group, written, workbook);
        type = &prefix_types.at(lowered_prefix(read.group->key));
        before_taking(ahead, *table);
        table->write_header(ahead.take_header(i));
        ahead.publish_header(read.group_index, table->header());
        continue;
      }
      // Shown before the read: on a slow network drive the line tells which form is being read.
      platform::write_out(platform::byte_literal(platform::path_bytes(form)) + "\n");
      platform::flush_out();
      count.show(++forms_read);
      before_taking(ahead, *table);
      BodyRead body = ahead.take_body(i);
      if (body.row) {
        table->write_record(*read.form, body);
        table->flush_if_older_than(flush_every);
        ++stats.total_aggregated;
        ++type->count;
      } else {
        written.note_unused(*read.form, std::move(body.sheets));
      }
      ++stats.total_files;
    } catch (const Error& error) {
      if (!is_form_failure(error, form)) throw;
      // The table as any failure leaves it: the records before the form written out. Its
      // group's other forms are held against its header still, but for a failure of the header.
      std::optional<TableNotes> notes;
      if (table && read.type == ReadType::body) notes = table->notes();
      table.reset();
      failures.push_back({platform::path_bytes(form), error.kind(), error.cause()});
      platform::write_error_line(failure_line(error));
      platform::write_error_line(checking_line);
      check_rest(folder, ahead, order, i, notes, written, failures);
      return written;
    }
  }
  if (table) table->close();
  return written;
}

}  // namespace

std::string failure_line(const Error& error) {
  std::string line = "Chyba: ";
  if (error.file()) {
    line += platform::byte_literal(platform::path_bytes(*error.file()));
    line += ": ";
  }
  line += told_cause(error.kind(), error.cause());
  return line;
}

std::string output_folder_name(const platform::LocalDate& date) {
  char name[40];
  std::snprintf(name, sizeof name, "zorva-agregace-%02d-%02d-%04d", date.day, date.month,
                date.year);
  return name;
}

int run() {
  const auto cwd = platform::current_directory();
  PrefixTypes prefix_types = make_prefix_types();
  std::vector<FormPath> near_misses;
  const Forms forms = discover(cwd, prefix_types, &near_misses);

  const auto folder = cwd / platform::path_from_bytes(output_folder_name(platform::today()));
  platform::create_folder(folder);
  // An earlier run's summary and workbook never stand beside this run's tables.
  for (const std::string_view summary :
       {std::string_view("info.txt"), std::string_view("kontrola.txt"), workbook_name})
    platform::remove_file(folder / platform::path_from_bytes(summary));
  // Nor the files in part that a run killed outright left, once they are old.
  platform::remove_left_over_files(folder, is_left_over);

  // Ended from outside (Ctrl+C, the window closed, a signal) while it writes, the run ends itself
  // at its next safe point: its tables ended after their last whole records and named, a
  // kontrola.txt that says so, no info.txt, the notice, then the end the signal asked for.
  platform::RunEnding ending(
      "Agregace byla prerusena: tabulky v teto slozce jsou neuplne a nesmi se pouzit.");
  Stats stats;
  std::vector<FormFailure> failures;
  std::uint64_t named = 0;
  try {
    // Written as the tables are, at its name only once a run succeeds: a failure or an end
    // asked for leaves none.
    platform::WorkbookWriter workbook(folder / platform::path_from_bytes(workbook_name),
                                      std::string(continued_sheet));
    WrittenTables tables = write_tables(folder, forms, workbook, prefix_types, stats, failures);
    for (const FormPath& path : near_misses) tables.note_near_miss(path);
    tables.note_earlier_tables(folder);
    if (!failures.empty()) {
      write_failure_report(folder, failures, tables.checks(), tables.findings());
      platform::write_error_line("Formulare, ktere nelze precist: " +
                                 std::to_string(failures.size()) + " (viz kontrola.txt)");
      return 1;
    }
    const Findings& findings = tables.findings();
    write_fit_report(folder, tables.checks(), findings, !forms.empty());
    platform::RunEnding::safe_point();
    workbook.finish();
    // The workbook and info.txt take their names last, and only where no request to end the run
    // came first: where info.txt is, the run succeeded.
    write_summary(folder, stats, prefix_types, [&](const std::function<void()>& name) {
      ending.succeed([&] {
        workbook.take_name();
        name();
      });
    });
    named = files_named(tables.checks(), findings);
  } catch (const platform::EndRequested&) {
    try {
      write_interrupted_report(folder);
    } catch (...) {  // the tables say what they say; the notice follows
    }
    // In a window of its own that stays (Ctrl+C on Windows), the notice waits to be read.
    ending.end_as_requested([] {
      if (!platform::console_is_own_window()) return;
      platform::write_out(enter_prompt);
      platform::wait_for_line();
    });
  }
  ending.end();

  platform::write_out(fit_console_line(named, !forms.empty()));
  platform::write_out("\nAgregace ZORVA byla uspesna!\n");
  platform::write_out(enter_prompt);
  platform::wait_for_line();
  return 0;
}

}  // namespace zorva
