#include "platform/xlsx/workbook_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>

#include "platform/error.h"
#include "platform/os/threads.h"

namespace zorva::platform {
namespace {

// The time the workbook's properties carry: a fixed one, so that two runs of one tree write the
// same bytes (the library gives its zip entries a fixed time of its own).
constexpr time_t fixed_time = 946'684'800;  // 2000-01-01 00:00:00 UTC

// A column's width in characters, from the longest text shown in it.
constexpr std::size_t least_width = 8, most_width = 60;

// The library opens the file by a name in the platform's narrow encoding; the output folder's
// path relative to the working folder is ASCII on every platform, where the working folder's
// own path may not be (a folder "Formuláře" on Windows).
std::string library_path(const Path& part) {
  Path relative = part.lexically_relative(current_directory());
  return path_bytes(relative.empty() ? part : relative);
}

// The texts of the rows handed to the writer behind and not yet written, at most; a row larger
// than that is handed alone.
constexpr std::size_t most_bytes_behind = 16u << 20;

}  // namespace

// The writer behind the caller: the rows handed to it, written in turn.
struct WorkbookWriter::Behind {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Row> rows;
  std::size_t bytes = 0;  // of the texts of `rows` and of the row being written
  std::exception_ptr failure;
  bool stopping = false;
  std::unique_ptr<Threads> thread;  // of one thread, which runs with all of the above
};

WorkbookWriter::WorkbookWriter(const Path& path, std::string continued, WorkbookLimits limits)
    : path_(path), continued_(std::move(continued)), limits_(limits) {}

void WorkbookWriter::begin() {
  file_.emplace(path_, OutputFile::Mode::whole);
  file_->hand_over();
  library_path_ = library_path(file_->part());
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
  behind_ = std::make_unique<Behind>();
  behind_->thread = std::make_unique<Threads>();
  const bool started = behind_->thread->start([this] {
    Behind& b = *behind_;
    for (;;) {
      std::unique_lock lock(b.mutex);
      b.changed.wait(lock, [&] { return b.stopping || !b.rows.empty(); });
      if (b.rows.empty()) return;  // stopping, all written
      Row row = std::move(b.rows.front());
      b.rows.pop_front();
      lock.unlock();
      std::exception_ptr failure;
      try {
        write(row);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      b.bytes -= row.bytes;
      if (failure) {
        // Moved, not copied: the caller, which reads it, is then its last owner.
        b.failure = std::move(failure);
        b.rows.clear();
        b.bytes = 0;
        b.stopping = true;
      }
      lock.unlock();
      b.changed.notify_all();
    }
  });
  if (!started) behind_.reset();  // the caller writes its rows itself
}

WorkbookWriter::~WorkbookWriter() {
  try {
    stop_behind();
  } catch (...) {  // not finished: its failure is no matter now
  }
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
  const auto lowered = [](std::string_view text) {
    std::string low(text);
    for (char& ch : low)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return low;
  };
  const auto is_taken = [&](const std::string& candidate) {
    return std::ranges::any_of(
        taken, [&](const std::string& other) { return lowered(other) == lowered(candidate); });
  };
  std::string candidate(name);
  for (int n = 2; is_taken(candidate); ++n)
    candidate = std::string(name) + " (" + std::to_string(n) + ")";
  return candidate;
}

std::size_t WorkbookWriter::add_table(std::string_view name) {
  if (book_ == nullptr) begin();
  Row add;
  add.name = name;
  hand(std::move(add));
  return table_count_++;
}

void WorkbookWriter::hand(Row row) {
  if (!behind_) {
    write(row);
    return;
  }
  Behind& b = *behind_;
  {
    std::unique_lock lock(b.mutex);
    b.changed.wait(lock, [&] {
      return b.failure || b.bytes == 0 || b.bytes + row.bytes <= most_bytes_behind;
    });
    if (b.failure) std::rethrow_exception(b.failure);
    b.bytes += row.bytes;
    b.rows.push_back(std::move(row));
  }
  b.changed.notify_all();
}

void WorkbookWriter::stop_behind() {
  if (!behind_) return;
  {
    const std::lock_guard lock(behind_->mutex);
    behind_->stopping = true;
  }
  behind_->changed.notify_all();
  behind_->thread.reset();  // joined once what was handed is written
  const std::exception_ptr failure = std::move(behind_->failure);
  behind_.reset();
  if (failure) std::rethrow_exception(failure);
}

void WorkbookWriter::write(Row& row) {
  if (!row.name.empty()) {
    tables_.push_back({std::move(row.name), {}, {}});
    new_sheet(tables_.back());
    return;
  }
  Table& table = tables_[row.table];
  Sheet* sheet = &table.sheets.back();
  if (sheet->rows == limits_.rows) {
    // The sheet is full: the table goes on in a next one, under its header again.
    sheet = &new_sheet(table);
    if (!table.header.empty()) {
      std::uint32_t column = 0;
      for (const Cell& cell : table.header) write_cell(*sheet, column++, cell);
      sheet->columns = column;
      sheet->rows = 1;
    }
  }
  std::uint32_t column = 0;
  for (const Cell& cell : row.cells) write_cell(*sheet, column++, cell);
  sheet->columns = std::max(sheet->columns, column);
  ++sheet->rows;
  if (row.header) table.header = std::move(row.cells);
}

WorkbookWriter::Sheet& WorkbookWriter::new_sheet(Table& table) {
  const std::string base = table.sheets.empty() ? table.name
                                                : table.name + " " + continued_ + " " +
                                                      std::to_string(table.sheets.size() + 1);
  std::string name = sheet_name(base, sheet_names_);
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
  row_ = Row{};
  row_.table = table;
  row_.header = header;
  column_ = 0;
}

FieldFate WorkbookWriter::field(const CellValue& value, std::string_view text) {
  if (column_ >= limits_.columns) {
    ++column_;
    return FieldFate::dropped;
  }
  ++column_;
  Cell cell{typed_cell(value), 0, {}};
  bool cut = false;
  switch (cell.cell.kind) {
    case TypedCell::Kind::blank:
      break;
    case TypedCell::Kind::number:
      cell.shown = text.size();
      break;
    case TypedCell::Kind::date:
      cell.shown = 10;
      break;
    case TypedCell::Kind::date_time:
      cell.shown = 19;
      break;
    case TypedCell::Kind::time:
      cell.shown = 8;
      break;
    case TypedCell::Kind::text: {
      std::size_t held = 0;
      cell.text = excel_text(text, limits_.cell_units, limits_.row_bytes - row_.bytes, cut, held);
      row_.bytes += held;
      cell.shown = shown_length(cell.text);
      break;
    }
  }
  row_.cells.push_back(std::move(cell));
  return cut ? FieldFate::cut : FieldFate::whole;
}

void WorkbookWriter::end_row() {
  // The cells past the last one of a value are none in the sheet.
  while (!row_.cells.empty() && row_.cells.back().cell.kind == TypedCell::Kind::blank)
    row_.cells.pop_back();
  hand(std::exchange(row_, Row{}));
}

void WorkbookWriter::write_cell(Sheet& sheet, std::uint32_t column, const Cell& cell) {
  const lxw_row_t row = sheet.rows;
  const auto col = static_cast<lxw_col_t>(column);
  lxw_error error = LXW_NO_ERROR;
  switch (cell.cell.kind) {
    case TypedCell::Kind::blank:
      return;
    case TypedCell::Kind::number:
      error = worksheet_write_number(sheet.sheet, row, col, cell.cell.number, nullptr);
      break;
    case TypedCell::Kind::date:
      error = worksheet_write_number(sheet.sheet, row, col, cell.cell.number, date_);
      break;
    case TypedCell::Kind::date_time:
      error = worksheet_write_number(sheet.sheet, row, col, cell.cell.number, date_time_);
      break;
    case TypedCell::Kind::time:
      error = worksheet_write_number(sheet.sheet, row, col, cell.cell.number, time_);
      break;
    case TypedCell::Kind::text:
      error = worksheet_write_string(sheet.sheet, row, col, cell.text.c_str(), nullptr);
      break;
  }
  if (error != LXW_NO_ERROR) fail(error);
  if (sheet.widths.size() <= column) sheet.widths.resize(column + 1, 0);
  sheet.widths[column] = static_cast<std::uint8_t>(
      std::max<std::size_t>(sheet.widths[column], std::min(cell.shown, most_width)));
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
  stop_behind();  // every row written: the library is the caller's again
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
  errno = 0;
  const lxw_error error = workbook_close(std::exchange(book_, nullptr));
  if (error != LXW_NO_ERROR) fail(error);
}

void WorkbookWriter::take_name() {
  if (file_) file_->close();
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
