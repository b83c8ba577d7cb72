#include "platform/xlsx/workbook_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/error.h"
#include "platform/text/ascii.h"

namespace zorva::platform {
namespace {

// The time the workbook's properties carry: a fixed one, so that two runs of one tree write the
// same bytes (the library gives its zip entries a fixed time of its own).
constexpr time_t fixed_time = 946'684'800;  // 2000-01-01 00:00:00 UTC

// What the library takes to add a sheet (its row of 16,384 cells, its file's buffer), and to
// assemble the workbook (the zip's and the deflater's buffers, the parts it writes), and more;
// and a text's room beyond what it holds there.
constexpr std::size_t sheet_room = 1u << 20, close_room = 4u << 20, text_room = 64u << 10;

// A column's width in characters, from the longest text shown in it.
constexpr std::size_t least_width = 8, most_width = 60;

}  // namespace

std::string WorkbookWriter::library_path(const Path& part, const Path& working_folder) {
  const Path relative = part.lexically_relative(working_folder);
  return path_bytes(relative.empty() || *relative.begin() == ".." ? part : relative);
}

WorkbookWriter::WorkbookWriter(const Path& path, std::string continued, WorkbookLimits limits)
    : path_(path), continued_(std::move(continued)), limits_(limits) {}

void WorkbookWriter::begin() {
  file_.emplace(path_, OutputFile::Mode::whole);
  file_->hand_over();
  library_path_ = library_path(file_->part(), current_directory());
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // each row written out as the next begins
  book_ = workbook_new_opt(library_path_.c_str(), &options);
  if (book_ == nullptr) throw std::bad_alloc();
  lxw_doc_properties properties{};
  properties.created = fixed_time;
  if (workbook_set_properties(book_, &properties) != LXW_NO_ERROR) throw std::bad_alloc();
  const auto format = [&](const char* shown) {
    lxw_format* made = workbook_add_format(book_);
    if (made == nullptr) throw std::bad_alloc();
    format_set_num_format(made, shown);
    return made;
  };
  date_ = format("yyyy-mm-dd");
  date_time_ = format("yyyy-mm-dd hh:mm:ss");
  time_ = format("hh:mm:ss");
}

WorkbookWriter::~WorkbookWriter() {
  if (book_ == nullptr) return;
  // Not closed: nothing is written, and the sheets' files of rows are given back.
  for (Table& table : tables_)
    for (Sheet& sheet : table.sheets)
      if (sheet.sheet->optimize_tmpfile != nullptr) {
        std::fclose(sheet.sheet->optimize_tmpfile);
        sheet.sheet->optimize_tmpfile = nullptr;
        sheet.sheet->file = nullptr;
      }
  lxw_workbook_free(book_);
}

std::string WorkbookWriter::sheet_name(std::string_view name,
                                       const std::vector<std::string>& taken) {
  const auto is_taken = [&](const std::string& candidate) {
    return std::ranges::any_of(taken, [&](const std::string& other) {
      return ascii_lowered(other) == ascii_lowered(candidate);
    });
  };
  std::string candidate(name);
  for (int n = 2; is_taken(candidate); ++n)
    candidate = std::string(name) + " (" + std::to_string(n) + ")";
  return candidate;
}

std::size_t WorkbookWriter::add_table(std::string_view name) {
  if (book_ == nullptr) begin();
  tables_.push_back({std::string(name), {}, {}});
  new_sheet(tables_.back());
  return tables_.size() - 1;
}

WorkbookWriter::Sheet& WorkbookWriter::new_sheet(Table& table) {
  const std::string base = table.sheets.empty() ? table.name
                                                : table.name + " " + continued_ + " " +
                                                      std::to_string(table.sheets.size() + 1);
  std::string name = sheet_name(base, sheet_names_);
  ask_for_room(sheet_room);
  lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
  if (sheet == nullptr)
    throw Error(Failure::cannot_create, path_,
                "cannot be created (sheet " + name + " cannot be added)");
  if (table.sheets.empty()) table.name = name;  // its next sheets are named after this one
  sheet_names_.push_back(std::move(name));
  worksheet_freeze_panes(sheet, 1, 0);
  table.sheets.push_back({sheet, 0, 0, {}});
  return table.sheets.back();
}

void WorkbookWriter::begin_row(std::size_t table, bool header) {
  row_table_ = &tables_[table];
  column_ = 0;
  row_bytes_ = 0;
  header_row_ = header;
  if (row_table_->sheets.back().rows < limits_.rows) return;
  // The sheet is full: the table goes on in a next one, under its header again.
  Sheet& next = new_sheet(*row_table_);
  if (row_table_->header.empty()) return;
  for (const auto& [cell, text] : row_table_->header) write_cell(next, column_++, cell, text);
  next.columns = column_;
  next.rows = 1;
  column_ = 0;
}

FieldFate WorkbookWriter::field(const CellValue& value, std::string_view text) {
  if (column_ >= limits_.columns) {
    ++column_;
    return FieldFate::dropped;
  }
  const TypedCell cell = typed_cell(value);
  bool cut = false;
  if (cell.kind == TypedCell::Kind::text) {
    std::size_t held = 0;
    text_ = excel_text(text, limits_.cell_units, limits_.row_bytes - row_bytes_, cut, held);
    row_bytes_ += held;
    text = text_;
    ask_for_room(held + text_room);
  }
  write_cell(row_table_->sheets.back(), column_++, cell, text);
  if (header_row_) row_table_->header.emplace_back(cell, std::string(text));
  return cut ? FieldFate::cut : FieldFate::whole;
}

void WorkbookWriter::end_row() {
  Sheet& sheet = row_table_->sheets.back();
  sheet.columns = std::max(sheet.columns, std::min(column_, limits_.columns));
  ++sheet.rows;
  row_table_ = nullptr;
}

void WorkbookWriter::write_cell(Sheet& sheet, std::uint32_t column, const TypedCell& cell,
                                std::string_view text) {
  const lxw_row_t row = sheet.rows;
  const auto col = static_cast<lxw_col_t>(column);
  lxw_error error = LXW_NO_ERROR;
  std::size_t shown = 0;
  switch (cell.kind) {
    case TypedCell::Kind::blank:
      return;
    case TypedCell::Kind::number:
      error = worksheet_write_number(sheet.sheet, row, col, cell.number, nullptr);
      shown = text.size();
      break;
    case TypedCell::Kind::date:
      error = worksheet_write_number(sheet.sheet, row, col, cell.number, date_);
      shown = 10;
      break;
    case TypedCell::Kind::date_time:
      error = worksheet_write_number(sheet.sheet, row, col, cell.number, date_time_);
      shown = 19;
      break;
    case TypedCell::Kind::time:
      error = worksheet_write_number(sheet.sheet, row, col, cell.number, time_);
      shown = 8;
      break;
    case TypedCell::Kind::text: {
      // The library takes a C string: a text of its own kept whole whatever bytes it holds.
      const std::string whole(text);
      error = worksheet_write_string(sheet.sheet, row, col, whole.c_str(), nullptr);
      shown = shown_length(text);
      break;
    }
  }
  if (error != LXW_NO_ERROR) fail(error);
  if (sheet.widths.size() <= column) sheet.widths.resize(column + 1, 0);
  sheet.widths[column] = static_cast<std::uint8_t>(
      std::max<std::size_t>(sheet.widths[column], std::min(shown, most_width)));
}

void WorkbookWriter::end_sheet(Sheet& sheet) {
  const auto width_of = [&](std::size_t column) {
    return std::clamp<std::size_t>(sheet.widths[column] + 2u, least_width, most_width);
  };
  for (std::size_t column = 0; column < sheet.widths.size();) {
    // Columns of one width set at once.
    std::size_t last = column;
    while (last + 1 < sheet.widths.size() && width_of(last + 1) == width_of(column)) ++last;
    const auto width = static_cast<double>(width_of(column));
    worksheet_set_column(sheet.sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(last),
                         width, nullptr);
    column = last + 1;
  }
  if (sheet.rows > 0 && sheet.columns > 0)
    worksheet_autofilter(sheet.sheet, 0, 0, sheet.rows - 1,
                         static_cast<lxw_col_t>(sheet.columns - 1));
}

void WorkbookWriter::finish() {
  if (book_ == nullptr) return;
  // The library writes each sheet's rows into a temporary file of its own and never looks at
  // whether they were stored: a temporary folder that filled up would leave a sheet cut in the
  // workbook, which Excel refuses. Their files are asked first, each sheet's last row in them.
  for (Table& table : tables_)
    for (Sheet& sheet : table.sheets) {
      lxw_worksheet_write_single_row(sheet.sheet);  // its last row, held until now
      FILE* rows = sheet.sheet->optimize_tmpfile;
      errno = 0;
      if (rows != nullptr && (std::fflush(rows) != 0 || std::ferror(rows) != 0)) {
        const int error = errno;
        throw Error(error == ENOSPC ? Failure::disk_full : Failure::cannot_write, path_,
                    "cannot be written (its rows cannot be stored in the temporary folder: " +
                        std::string(error != 0 ? std::strerror(error) : "a write failed") + ")");
      }
    }
  for (Table& table : tables_)
    for (Sheet& sheet : table.sheets) end_sheet(sheet);
  ask_for_room(close_room);
  errno = 0;
  const lxw_error error = workbook_close(std::exchange(book_, nullptr));
  if (error != LXW_NO_ERROR) fail(error);
}

void WorkbookWriter::take_name() {
  if (file_) file_->close();
}

// The library leaves some of its allocations unchecked, or fails them by crashing (a text it
// cannot copy written as none, a cell it cannot allocate dropped unsaid, a sheet it cannot make
// half freed): the room a step of it takes is asked for first, generously, so that a want of
// memory fails the run here, as anywhere else in it, and not in the library.
void WorkbookWriter::ask_for_room(std::size_t bytes) {
  const std::unique_ptr<char[]> asked(new char[bytes]);
}

void WorkbookWriter::fail(int error) const {
  if (error == LXW_ERROR_MEMORY_MALLOC_FAILED) throw std::bad_alloc();
  const std::string cause = std::string(" (") + lxw_strerror(static_cast<lxw_error>(error)) + ")";
  if (errno == ENOSPC) throw Error(Failure::disk_full, path_, "cannot be written" + cause);
  if (error == LXW_ERROR_CREATING_XLSX_FILE)
    throw Error(Failure::cannot_create, path_, "cannot be created" + cause);
  throw Error(Failure::cannot_write, path_, "cannot be written" + cause);
}

}  // namespace zorva::platform
