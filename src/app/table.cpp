/*
 * Writes each group's records to a CSV file and, in the same pass, to a workbook sheet, and notes
 * what the report tells about them. A Table is built for a group, takes write_header, then
 * write_record for each form, and ends with close; flushes go between records. WrittenTables
 * outlives the tables and is the shared state: Table and TableNotes reach its tables_ by index, so
 * groups that share a file share header, counts and digests too. Forms that are only checked go
 * through TableNotes::checked and note_record, with the same digests and no output.
 */
#include "app/table.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <new>
#include <string_view>
#include <variant>

#include "forms/cell_text.h"
#include "platform/error.h"
#include "platform/os/fs.h"

namespace zorva {
namespace {

std::filesystem::path table_path(const std::filesystem::path& folder, const FormGroup& group) {
  return folder / platform::path_from_bytes(group.key + "-agregace.csv");
}

// Two digests of a record's fields, of unrelated kinds (FNV-1a and the library's string hash),
// taken as its fields' texts are made: records that differ share both only by a chance of about
// 2^-128.
class RecordDigest {
 public:
  explicit RecordDigest(std::size_t fields)
      : fnv_(0xcbf29ce484222325ull ^ fields), mixed_(fields) {}
  // The closing 0x1f keeps "ab", "c" from giving the same fnv_ as "a", "bc", whose bytes in a row
  // are alike.
  void add(std::string_view field) {
    for (const char ch : field) fnv_ = (fnv_ ^ static_cast<unsigned char>(ch)) * 0x100000001b3ull;
    fnv_ = (fnv_ ^ 0x1f) * 0x100000001b3ull;  // where a field ends
    mixed_ = (mixed_ ^ std::hash<std::string_view>{}(field)) * 0x9e3779b97f4a7c15ull + 1;
  }
  std::pair<std::uint64_t, std::uint64_t> key() const { return {fnv_, mixed_}; }

 private:
  std::uint64_t fnv_;
  std::uint64_t mixed_;
};

}  // namespace

// Brings the fitting counts up to date at each call, since they go on growing in tables_ after an
// entry of checks_ is made. A table whose forms all fit has no entry.
const std::vector<TableCheck>& WrittenTables::checks() {
  for (const Written& table : tables_)
    if (table.check) checks_[*table.check].fitting = table.fitting;
  return checks_;
}

void WrittenTables::note_unused(const FormPath& form, platform::SheetNames sheets) {
  findings_.unused.push_back({&form, std::move(sheets)});
}

void WrittenTables::note_near_miss(const FormPath& file) {
  findings_.near_misses.push_back(&file);
}

void WrittenTables::note_earlier_tables(const std::filesystem::path& folder) {
  for (std::string& name : platform::file_names_in(folder))
    if (name.ends_with("-agregace.csv") && !find(folder / platform::path_from_bytes(name)))
      findings_.earlier_tables.push_back(std::move(name));
}

// Compares files by id and not by name, so 02A and 02a give one table where they name one file. An
// entry without an id never equals the optional searched for, so a table that was only checked is
// not found.
std::optional<std::size_t> WrittenTables::find(const std::filesystem::path& path) const {
  const auto id = platform::file_id(path);
  if (!id) return std::nullopt;
  const auto found = std::ranges::find(tables_, std::optional(*id), &Written::id);
  if (found == tables_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - tables_.begin());
}

TableNotes TableNotes::checked(const std::filesystem::path& folder, const FormGroup& group,
                               const std::optional<FormRow>& header, WrittenTables& written) {
  if (const auto earlier = written.find(table_path(folder, group)))
    return TableNotes(written, *earlier);
  std::string first_form = platform::path_bytes(group.paths.front().path());
  written.tables_.push_back({std::nullopt,
                             group.key + "-agregace.csv",
                             header ? std::optional(header_labels(*header)) : std::nullopt,
                             std::move(first_form),
                             std::nullopt,
                             {},
                             0});
  return TableNotes(written, written.tables_.size() - 1);
}

const HeaderLabels& TableNotes::header() const {
  static const HeaderLabels none;
  const auto& header = written_->tables_[index_].header;
  return header ? *header : none;
}

void TableNotes::note_record(const FormPath& form, const BodyRead& body,
                             WrittenTables::RecordKey key) {
  WrittenTables& written = *written_;
  WrittenTables::Written& table = written.tables_[index_];
  if (!table.header)
    note_misfit(form, std::nullopt);  // a record without labels
  else if (body.misfit)
    note_misfit(form, body.misfit);
  else
    ++table.fitting;
  // try_emplace leaves the first form in place, so later copies are paired with it: of equal
  // records from A, B and C, B and C are both reported against A. The stored pointers need the
  // forms to outlive the findings.
  const auto [first, added] = table.records.try_emplace(key, &form);
  if (!added) written.findings_.duplicates.push_back({table.name, &form, first->second});
  // A record of nothing but its first field (the template's name): a form never filled in.
  if (std::all_of(std::next(body.row->begin(), body.row->empty() ? 0 : 1), body.row->end(),
                  [](const CellValue& value) {
                    // Empty cells and empty strings count as unfilled; a number 0 or a false does
                    // not. A row of one field or none is blank as well, since all_of holds for an
                    // empty range.
                    const auto* text = std::get_if<std::string>(&value);
                    return std::holds_alternative<std::monostate>(value) ||
                           (text != nullptr && text->empty());
                  }))
    written.findings_.blank.push_back(&form);
  if (body.unused_b1) {
    std::string value;
    append_field_text(value, *body.unused_b1);
    // Held as kontrola.txt quotes it: a B1 of megabytes is not kept whole for every form.
    written.findings_.unused_b1.push_back({table.name, &form, shown_text(value)});
  }
}

// Must make the digest just as write_row does, from the field count and each append_field_text
// result: the group may go to a table already written, whose records are recognised as repeats
// only by equal keys.
void TableNotes::note_record(const FormPath& form, const BodyRead& body) {
  RecordDigest digest(body.row->size());
  std::string field;
  try {
    for (const CellValue& value : *body.row) {
      field.clear();
      append_field_text(field, value);
      digest.add(field);
    }
  } catch (const std::bad_alloc&) {
    throw Error(Failure::out_of_memory, std::filesystem::path(form), out_of_memory);
  }
  note_record(form, body, digest.key());
}

void TableNotes::note_misfit(const FormPath& form, std::optional<Misfit> misfit) {
  WrittenTables& written = *written_;
  WrittenTables::Written& table = written.tables_[index_];
  // The first misfit opens the table's entry in checks_, later ones add to it. An index is kept
  // and not a pointer, as growing the vector can move its entries.
  if (!table.check) {
    table.check = written.checks_.size();
    TableCheck check;
    check.table = table.name;
    check.header_form = table.header_form;
    check.has_header = table.header.has_value();
    written.checks_.push_back(std::move(check));
  }
  written.checks_[*table.check].forms.emplace_back(&form, std::move(misfit));
}

// earlier_ is declared before file_ and so is found first; the file's name and whether to append
// both follow from it. notes_ gets tables_.size(), the place a new entry will take, and is moved
// to the earlier entry where there is one. The group must outlive the table, which keeps a
// reference to its first path.
Table::Table(const std::filesystem::path& folder, const FormGroup& group, WrittenTables& written,
             platform::WorkbookWriter& workbook)
    : written_(written),
      earlier_(written.find(table_path(folder, group))),
      // Appended to under the name the earlier group gave it, which it keeps.
      file_(earlier_ ? folder / platform::path_from_bytes(written.tables_[*earlier_].name)
                     : table_path(folder, group),
            earlier_.has_value()),
      csv_(file_),
      workbook_(workbook),
      keep_(file_),
      first_form_(platform::path_bytes(group.paths.front().path())),
      first_(group.paths.front()),
      notes_(written, written.tables_.size()) {
  if (earlier_) {
    // Appended only to the file the earlier group wrote: a file that took its name meanwhile
    // (another run's) is never written into.
    if (!(file_.id() == written_.tables_[*earlier_].id))
      throw Error(Failure::cannot_create, table_path(folder, group),
                  "cannot be created (the table was replaced meanwhile)");
    notes_.index_ = *earlier_;
  } else {
    written_.tables_.push_back({file_.id(),
                                group.key + "-agregace.csv",
                                std::nullopt,
                                first_form_,
                                std::nullopt,
                                {},
                                0,
                                workbook_.add_table(group.key)});
  }
}

void Table::write_header(const std::optional<FormRow>& header) {
  WrittenTables::Written& table = written_.tables_[notes_.index_];
  // The size test keeps a second group from writing labels into the middle of a file. If the first
  // group left the file empty, the second one's labels still go in and its first form becomes
  // header_form.
  if (header && file_.size() == 0) {
    write_row(*header, first_, true);
    file_.commit();
    table.header = header_labels(*header);
    table.header_form = first_form_;
  }
  flush();
}

const HeaderLabels& Table::header() const {
  return notes_.header();
}

void Table::write_record(const FormPath& form, const BodyRead& body) {
  WrittenTables::RecordKey key;
  try {
    key = write_row(*body.row, form);
  } catch (const std::bad_alloc&) {
    throw Error(Failure::out_of_memory, std::filesystem::path(form), out_of_memory);
  }
  // Reached only after a complete row: if write_row throws, the record is neither committed nor
  // noted.
  file_.commit();
  notes_.note_record(form, body, key);
}

void Table::flush() {
  file_.flush();
  last_flush_ = std::chrono::steady_clock::now();
}

void Table::flush_if_older_than(std::chrono::milliseconds every) {
  if (std::chrono::steady_clock::now() - last_flush_ >= every) flush();
}

void Table::close() {
  keep_.release();
  file_.close();
}

// Each field is written as its text is made: a record of a million fields is never held twice.
WrittenTables::RecordKey Table::write_row(const FormRow& row, const FormPath& form, bool header) {
  WrittenTables::Written& table = written_.tables_[notes_.index_];
  RecordDigest digest(row.size());
  WorkbookCut cut{table.name, &form};
  csv_.begin_record(row.size());
  workbook_.begin_row(table.sheet, header);
  // Counts from 1, so that 0 in first_cut can mean that nothing was cut. With fields 3 and 5 cut
  // and field 7 dropped, cut ends with first_cut 3 and dropped 1.
  std::uint64_t number = 0;
  for (const CellValue& value : row) {
    ++number;
    field_.clear();
    append_field_text(field_, value);
    csv_.field(field_);
    digest.add(field_);
    const platform::FieldFate fate = workbook_.field(value, field_);
    if (fate == platform::FieldFate::cut && cut.first_cut == 0) cut.first_cut = number;
    if (fate == platform::FieldFate::dropped) ++cut.dropped;
  }
  csv_.end_record();
  workbook_.end_row();
  if (cut.first_cut > 0 || cut.dropped > 0) written_.findings_.workbook_cuts.push_back(cut);
  return digest.key();
}

}  // namespace zorva
