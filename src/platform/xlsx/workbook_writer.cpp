/*
 * Turns rows into sheet XML as they come and assembles the workbook from the deflated results. A
 * row goes through begin_row, field and end_row; its XML gathers in one buffer, which is handed to
 * the deflater by the piece or when another sheet's row begins. Row counts, columns and widths
 * gather in each sheet's shape, since the sheet's head and tail can be written only once they are
 * final. So finish first drains the deflater, then writes each sheet as head, stored rows and
 * tail, and take_name comes after it.
 */
#include "platform/xlsx/workbook_writer.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "platform/text/ascii.h"
#include "platform/xlsx/deflated_sheets.h"
#include "platform/xlsx/zip_writer.h"

namespace zorva::platform {
namespace {

// Rows are handed to the deflater in pieces of this many bytes.
constexpr std::size_t piece = 128u << 10;
constexpr int deflate_level = 1;

// A column's width in characters, from the longest text shown in it.
constexpr std::size_t least_width = 8, most_width = 60;

}  // namespace

WorkbookWriter::WorkbookWriter(const Path& path, std::string continued, WorkbookLimits limits)
    : path_(path), continued_(std::move(continued)), limits_(limits) {}

// Defined here, where DeflatedSheets is a complete type, as the unique_ptr to it needs; the header
// only declares that class.
WorkbookWriter::~WorkbookWriter() = default;

void WorkbookWriter::begin() {
  file_.emplace(path_, OutputFile::Mode::whole);
  file_->hand_over();  // written only as the workbook is finished
  sheets_ = std::make_unique<DeflatedSheets>(path_, deflate_level);
  xml_.reserve(2 * piece);
}

std::string WorkbookWriter::sheet_name(std::string_view name,
                                       const std::vector<std::string>& taken) {
  // Case is folded for ASCII letters. With "Data" taken, "data" becomes "data (2)", and "data (3)"
  // if that is taken too.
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

// The row under way is held as a pointer into tables_, which push_back may move, so no table may
// be added between begin_row and end_row.
std::size_t WorkbookWriter::add_table(std::string_view name) {
  if (!file_) begin();
  tables_.push_back({std::string(name), {}, {}, false, {}, 0});
  new_sheet(tables_.back());
  return tables_.size() - 1;
}

void WorkbookWriter::new_sheet(Table& table) {
  const std::string base = table.sheets.empty() ? table.name
                                                : table.name + " " + continued_ + " " +
                                                      std::to_string(table.sheets.size() + 1);
  std::string name = sheet_name(base, sheet_names_);
  if (table.sheets.empty()) table.name = name;  // its next sheets are named after this one
  sheet_names_.push_back(std::move(name));
  // Only the workbook's first sheet finds shapes_ empty here, and so is the one its head marks as
  // selected.
  shapes_.push_back({0, 0, shapes_.empty(), {}});
  table.sheets.push_back(shapes_.size() - 1);
}

void WorkbookWriter::hand_over() {
  if (!xml_.empty()) sheets_->hand_over(xml_, xml_sheet_);
}

void WorkbookWriter::begin_row(std::size_t table, bool header) {
  row_table_ = &tables_[table];
  column_ = 0;
  header_row_ = header;
  // Checked before the row is numbered: with a limit of 3, the fourth row finds 3 rows and opens
  // the next sheet, where it is row 2 after a repeated header or row 1 without one.
  if (shapes_[row_table_->sheets.back()].rows >= limits_.rows) {
    // The sheet is full: the table goes on in a next one, under its header again.
    new_sheet(*row_table_);
    if (row_table_->has_header) repeat_header(*row_table_);
  }
  row_sheet_ = row_table_->sheets.back();
  // The buffer holds rows of one sheet at a time, as hand_over passes a single sheet number; the
  // rows of the former sheet must leave before the number changes.
  if (row_sheet_ != xml_sheet_) {
    hand_over();
    xml_sheet_ = row_sheet_;
  }
  row_number_ = std::to_string(shapes_[row_sheet_].rows + 1);
  const std::string start = "<row r=\"" + row_number_ + "\">";
  xml_ += start;
  if (header_row_) {
    row_table_->header_pieces.clear();
    header_xml_ = start;
  }
}

void WorkbookWriter::repeat_header(const Table& table) {
  // What is still gathered belongs to the full sheet and must go under its number.
  hand_over();
  xml_sheet_ = table.sheets.back();
  for (const auto& [at, size] : table.header_pieces) {
    const std::size_t had = xml_.size();
    xml_.resize(had + static_cast<std::size_t>(size));
    sheets_->scratch().read_at(at, xml_.data() + had, static_cast<std::size_t>(size));
    if (xml_.size() >= piece) hand_over();
  }
  SheetShape& shape = shapes_[table.sheets.back()];
  // No begin_row or end_row runs for the repeated header, so its row, columns and widths are
  // entered by hand.
  shape.rows = 1;
  shape.columns = table.header_columns;
  shape.widths = table.header_widths;
}

FieldFate WorkbookWriter::field(const CellValue& value, std::string_view text) {
  // The column still advances past the limit, so each further field is dropped too; end_row caps
  // the count.
  if (column_ >= limits_.columns) {
    ++column_;
    return FieldFate::dropped;
  }
  const TypedCell cell = typed_cell(value);
  SheetShape& shape = shapes_[row_sheet_];
  CellShown shown;
  if (cell.kind != TypedCell::Kind::blank) {
    // A loop, as blank cells write nothing and may leave several columns without letters: A first
    // cell in column 2 adds A, B and C.
    while (letters_.size() <= column_)
      letters_.push_back(column_letters(static_cast<std::uint32_t>(letters_.size())));
    ref_ = letters_[column_];
    ref_ += row_number_;
    const std::size_t had = xml_.size();
    shown = append_cell(xml_, ref_, cell, text, limits_.cell_units);
    if (header_row_) {
      // Copied from where this cell begins, and before the hand-over below empties the buffer.
      header_xml_.append(xml_, had);
      if (header_xml_.size() >= piece) store_header();
    }
    if (shape.widths.size() <= column_) shape.widths.resize(column_ + 1, 0);
    // Capped at 60 before the narrowing, so that a long text cannot wrap around in eight bits.
    shape.widths[column_] = static_cast<std::uint8_t>(
        std::max<std::size_t>(shape.widths[column_], std::min(shown.characters, most_width)));
  }
  ++column_;
  if (xml_.size() >= piece) hand_over();
  return shown.cut ? FieldFate::cut : FieldFate::whole;
}

void WorkbookWriter::end_row() {
  xml_ += "</row>";
  SheetShape& shape = shapes_[row_sheet_];
  shape.columns = std::max(shape.columns, std::min(column_, limits_.columns));
  ++shape.rows;
  if (header_row_) {
    header_xml_ += "</row>";
    store_header();
    Table& table = *row_table_;
    table.has_header = true;
    table.header_widths = shape.widths;
    table.header_columns = shape.columns;
  }
  row_table_ = nullptr;
}

void WorkbookWriter::store_header() {
  const std::uint64_t at = sheets_->scratch().append(header_xml_);
  row_table_->header_pieces.emplace_back(at, header_xml_.size());
  header_xml_.clear();
}

void WorkbookWriter::finish() {
  if (!file_) return;
  hand_over();
  // Joins the thread, after which the pieces, sizes and checksums of the sheets no longer change.
  sheets_->end();
  file_->take_back();
  write_package();
}

// The package's parts, then each sheet: its head, its rows as they were deflated, its tail.
void WorkbookWriter::write_package() {
  ZipWriter zip(*file_, limits_.zip64_from);
  Deflater deflater(deflate_level);
  zip.add("[Content_Types].xml", content_types(shapes_.size()), deflater);
  zip.add("_rels/.rels", package_relationships(), deflater);
  zip.add("docProps/app.xml", app_properties(sheet_names_), deflater);
  zip.add("docProps/core.xml", core_properties(), deflater);
  zip.add("xl/workbook.xml", workbook_part(sheet_names_, shapes_), deflater);
  zip.add("xl/_rels/workbook.xml.rels", workbook_relationships(shapes_.size()), deflater);
  zip.add("xl/styles.xml", styles_part(), deflater);
  std::string head, tail, buffer;
  for (std::size_t n = 0; n < shapes_.size(); ++n) {
    SheetShape& shape = shapes_[n];
    // Two characters of margin, then the bounds: 3 becomes 8, 20 becomes 22, 60 stays 60.
    for (std::uint8_t& width : shape.widths)
      width =
          static_cast<std::uint8_t>(std::clamp<std::size_t>(width + 2u, least_width, most_width));
    const std::string head_xml = sheet_head(shape), tail_xml = sheet_tail(shape);
    head.clear();
    tail.clear();
    // The head ends on a byte with its stream left open, so the rows' bytes can follow it; the
    // tail alone closes the stream.
    deflater.deflate(head_xml, Deflater::End::sync, head);
    deflater.deflate(tail_xml, Deflater::End::final, tail);
    const DeflatedSheets::Sheet body = sheets_->sheet(n);
    ZipEntry entry;
    entry.size = head_xml.size() + body.entry.size + tail_xml.size();
    entry.stored = head.size() + body.entry.stored + tail.size();
    // Joined in the order of the bytes, each step taking the undeflated length of the part added,
    // so the rows need not be read again for their checksum.
    entry.crc = crc32_joined(crc32_after(0, head_xml), body.entry.crc, body.entry.size);
    entry.crc = crc32_joined(entry.crc, crc32_after(0, tail_xml), tail_xml.size());
    zip.begin("xl/worksheets/sheet" + std::to_string(n + 1) + ".xml", entry);
    zip.write(head);
    for (const auto& [at, size] : body.pieces)
      for (std::uint64_t done = 0; done < size;) {
        // Adjoining pieces were merged as they were stored, so one may be large: 300 KiB is read
        // as 128, 128 and 44.
        const auto n_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(piece, size - done));
        buffer.resize(n_bytes);
        sheets_->scratch().read_at(at + done, buffer.data(), n_bytes);
        zip.write(buffer);
        done += n_bytes;
      }
    zip.write(tail);
  }
  zip.finish();
}

void WorkbookWriter::take_name() {
  if (file_) file_->close();
}

}  // namespace zorva::platform
