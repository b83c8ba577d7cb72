#include "app/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "app/fit_check.h"
#include "app/summary.h"
#include "collect/discovery.h"
#include "forms/cell_text.h"
#include "forms/read_file.h"
#include "platform/error.h"
#include "platform/os/console.h"
#include "platform/os/fs.h"
#include "platform/os/read_ahead.h"
#include "platform/text/byte_literal.h"
#include "platform/text/csv_writer.h"

namespace zorva {
namespace {

using platform::FileId;
using platform::OutputFile;

// Each field is written as its text is made: a record of a million fields is never held twice.
void write_row(platform::CsvWriter& csv, const FormRow& row, std::string& text) {
  csv.begin_record(row.size());
  for (const CellValue& value : row) {
    text.clear();
    // An empty value is an empty field, not "None".
    if (!is_empty(value)) append_cell_text(text, value);
    csv.field(text);
  }
  csv.end_record();
}

// A table written in this run: its file, and the header record in it, which a second group of
// the same file (see write_group) does not replace.
struct WrittenTable {
  FileId id;
  std::string name;
  std::optional<HeaderLabels> header;  // none while the file has no header record
  std::string header_form;  // the form its header came from, or the first form, without one
  std::size_t check = static_cast<std::size_t>(-1);  // its place in the checks, once it has one
};

// Writes one group's aggregate file. Where letter case does not tell file names apart, two
// groups (02A, 02a) name one file: the second group's records then follow the first group's.
// Each form that yields a row is held against the header record of its table; those that do
// not fit go into `checks`.
void write_group(const std::filesystem::path& folder, const FormGroup& group,
                 PrefixTypes& prefix_types, platform::ReadAhead& forms_ahead, Stats& stats,
                 std::vector<WrittenTable>& written, std::vector<TableCheck>& checks) {
  const std::string table_name = group.key + "-agregace.csv";
  const auto table_path = folder / platform::path_from_bytes(table_name);
  const auto existing = platform::file_id(table_path);
  auto table = existing ? std::ranges::find(written, *existing, &WrittenTable::id) : written.end();
  const bool again = table != written.end();
  OutputFile file(table_path, again ? OutputFile::Mode::append : OutputFile::Mode::replace);
  const std::string first_form = platform::path_bytes(std::filesystem::path(group.paths.front()));
  if (!again) {
    written.push_back({file.id(), table_name, std::nullopt, first_form});
    table = written.end() - 1;
  }
  platform::CsvWriter csv(file);
  std::string field;
  // The records gathered are written out whenever the next form is not read yet, and at least
  // every fifth of a second, so that a run killed outright keeps the records of the forms it read
  // but the last moment's; all of them on a signal to end it, before a failure is reported (the
  // file's close) and at the group's end.
  file.keep_on_termination();
  auto last_flush = std::chrono::steady_clock::now();
  const auto flush = [&] {
    file.flush();
    last_flush = std::chrono::steady_clock::now();
  };
  const FormSource source = [&](const std::filesystem::path& form) {
    return forms_ahead.next(form, flush);
  };
  {
    const auto new_header =
        read_file(std::filesystem::path(group.paths.front()), ReadType::header, source);
    if (new_header && file.size() == 0) {
      write_row(csv, *new_header, field);
      table->header = header_labels(*new_header);
      table->header_form = first_form;
    }
    // In the file before the group's first progress line, which may be the run's last.
    flush();
  }
  const auto note = [&](const std::filesystem::path& form, std::optional<Misfit> misfit) {
    if (table->check == static_cast<std::size_t>(-1)) {
      table->check = checks.size();
      TableCheck check;
      check.table = table->name;
      check.header_form = table->header_form;
      check.has_header = table->header.has_value();
      checks.push_back(std::move(check));
    }
    checks[table->check].forms.emplace_back(platform::path_bytes(form), std::move(misfit));
  };
  FormType& type = prefix_types.at(lowered_prefix(group.key));
  for (const FormPath& form_path : group.paths) {
    const std::filesystem::path form(form_path);
    // Shown before the read: on a slow network drive the line tells which form is being read.
    platform::write_out(platform::byte_literal(platform::path_bytes(form)) + "\n");
    platform::flush_out();
    static const HeaderLabels no_labels;
    LabelComparison labels(table->header ? *table->header : no_labels);
    const auto new_row = read_body_and_labels(form, labels, source);
    if (new_row) {
      if (!table->header)
        note(form, std::nullopt);  // a record without labels
      else if (auto misfit = labels.misfit())
        note(form, std::move(misfit));
      try {
        write_row(csv, *new_row, field);
      } catch (const std::bad_alloc&) {
        throw Error(form, "out of memory");  // the record of this form did not fit
      }
      file.commit();
      if (std::chrono::steady_clock::now() - last_flush >= std::chrono::milliseconds(200)) flush();
      ++stats.total_aggregated;
      ++type.count;
    }
    ++stats.total_files;
  }
  file.close();
}

}  // namespace

std::string output_folder_name(const platform::LocalDate& date) {
  char name[40];
  std::snprintf(name, sizeof name, "zorva-agregace-%02d-%02d-%04d", date.day, date.month,
                date.year);
  return name;
}

int run() {
  const auto cwd = platform::current_directory();
  PrefixTypes prefix_types = make_prefix_types();
  const Forms forms = discover(cwd, prefix_types);

  const auto folder = cwd / platform::path_from_bytes(output_folder_name(platform::today()));
  platform::create_folder(folder);

  // Each group's first form is read for its labels, then every form of the group in turn.
  std::vector<platform::Path> order;
  for (const FormGroup& group : forms) {
    order.emplace_back(std::filesystem::path(group.paths.front()));
    for (const FormPath& form : group.paths) order.emplace_back(std::filesystem::path(form));
  }
  platform::ReadAhead forms_ahead(std::move(order));

  Stats stats;
  std::vector<WrittenTable> written;
  std::vector<TableCheck> checks;
  for (const FormGroup& group : forms)
    write_group(folder, group, prefix_types, forms_ahead, stats, written, checks);
  write_summary(folder, stats, prefix_types);
  write_fit_report(folder, checks);

  std::uint64_t misfits = 0;
  for (const TableCheck& check : checks) misfits += check.forms.size();
  platform::write_out(fit_console_line(misfits));
  platform::write_out("\nAgregace ZORVA byla uspesna!\n");
  platform::write_out(enter_prompt);
  platform::wait_for_line();
  return 0;
}

}  // namespace zorva
