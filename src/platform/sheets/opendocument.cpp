#include "platform/sheets/opendocument.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/sheets/parse_stored.h"
#include "platform/sheets/sheet_limits.h"
#include "platform/text/ascii.h"
#include "platform/xml/xml_stream.h"
#include "platform/zip/zip_archive.h"

namespace zorva::platform {
namespace {

constexpr std::string_view office_ns = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view table_ns = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view text_ns = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view draw_ns = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr std::string_view manifest_ns = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

// A repeat count: at least 1; anything unreadable counts once.
std::uint64_t repeat_count(std::string_view text) {
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n == 0) return 1;
  return n;
}

// A cell's office:value-type (ODF 1.2 Part 1, 19.389), decided once as the cell opens, and the
// attribute that holds its value.
enum class ValueType { none, number, date, time, boolean, string, other };
struct ValueKind {
  ValueType type;
  std::string_view attribute;
};
ValueKind value_kind(std::string_view value_type) {
  if (value_type.empty()) return {ValueType::none, {}};
  if (value_type == "float" || value_type == "percentage" || value_type == "currency")
    return {ValueType::number, "value"};
  if (value_type == "date") return {ValueType::date, "date-value"};
  if (value_type == "time") return {ValueType::time, "time-value"};
  if (value_type == "boolean") return {ValueType::boolean, "boolean-value"};
  if (value_type == "string") return {ValueType::string, "string-value"};
  return {ValueType::other, {}};
}

class ContentHandler : public XmlHandler {
 public:
  ContentHandler(std::string_view table_name, unsigned used_columns)
      : table_name_(table_name), used_columns_(used_columns) {}

  Next start(std::string_view ns, std::string_view name, const XmlAttributes& attributes) override {
    if (!in_table_) {
      if (ns == table_ns && name == "table") {
        // A table before the one asked for: passed over unread.
        const std::string_view table = attributes(table_ns, "name");
        if (table != std::string_view(table_name_)) {
          names.add(table);
          return Next::skip;
        }
        in_table_ = true;
        found = true;
        return Next::pause;
      }
      // The styles and fonts before the tables: no value depends on them.
      if (ns == office_ns && (name == "automatic-styles" || name == "font-face-decls"))
        return Next::skip;
      return Next::go_on;
    }
    if (in_cell_) return start_in_cell(ns, name, attributes);
    if (ns != table_ns) return Next::go_on;
    if (name == "table") {
      return Next::skip;  // a table inside this one is no part of its rows
    } else if (name == "table-row") {
      if (rows_seen_ >= max_rows) return Next::stop;
      const std::uint64_t repeat = std::min(
          repeat_count(attributes(table_ns, "number-rows-repeated")), max_rows - rows_seen_);
      row_number_ = rows_seen_ + 1;
      rows_seen_ += repeat;
      row = TableRow{};
      row.repeat = static_cast<std::uint32_t>(repeat);
      column_ = 0;
    } else if (name == "table-cell" || name == "covered-table-cell") {
      in_cell_ = true;
      const std::uint64_t repeat = std::min(
          repeat_count(attributes(table_ns, "number-columns-repeated")), max_columns - column_);
      cell_from_ = column_;
      column_ += repeat;
      capture_ = cell_from_ < read_columns;
      if (capture_) open_cell(attributes);
    }
    return Next::go_on;
  }

  Next end(std::string_view ns, std::string_view name) override {
    if (!in_table_) return Next::go_on;
    if (in_cell_) {
      if (ns == table_ns && (name == "table-cell" || name == "covered-table-cell")) {
        in_cell_ = false;
        if (capture_) close_cell();
      } else {
        end_in_cell(ns, name);
      }
      return Next::go_on;
    }
    if (ns != table_ns) return Next::go_on;
    if (name == "table-row") {
      unsigned length = 0;
      for (unsigned i = 0; i < read_columns; ++i)
        if (!is_empty(row.cells[i])) length = i + 1;
      row.length = length;
      row_ready = true;
      return Next::pause;
    }
    if (name == "table") {
      in_table_ = false;
      return Next::stop;
    }
    return Next::go_on;
  }

  void text(std::string_view piece) override {
    if (in_cell_ && capture_ && paragraph_depth_ > 0) add_text(piece);
  }

  void use_columns(unsigned used_columns) { used_columns_ = used_columns; }

  bool found = false;
  bool row_ready = false;
  TableRow row;
  SheetNames names;  // of the tables before the one asked for, or all

 private:
  void open_cell(const XmlAttributes& attributes) {
    const ValueKind kind = value_kind(attributes(office_ns, "value-type"));
    value_type_ = kind.type;
    std::optional<std::string_view> stored;
    if (!kind.attribute.empty()) stored = attributes.find(office_ns, kind.attribute);
    has_value_ = stored.has_value();
    value_ = stored.value_or(std::string_view());
    text_.clear();
    text_length_ = 0;
    // A cell's text is built only where a column it stands in is used; elsewhere it is
    // measured, which is all that tells whether the cell is blank.
    const std::uint64_t until = std::min<std::uint64_t>(column_, read_columns);
    // A cell of a type other than text takes its value from its attributes alone.
    keep_text_ = false;
    if (value_type_ == ValueType::none || value_type_ == ValueType::string)
      for (std::uint64_t i = cell_from_; i < until; ++i)
        if ((used_columns_ >> i) & 1) keep_text_ = true;
    paragraphs_ = 0;
    paragraph_depth_ = 0;
  }

  // A cell's text is its own paragraphs (text:p, text:h): shapes anchored in the cell
  // (draw:frame, draw:custom-shape, each with paragraphs of its own), comments
  // (office:annotation) and whatever else stands beside them are no part of it.
  Next start_in_cell(std::string_view ns, std::string_view name, const XmlAttributes& attributes) {
    if (!capture_) return Next::go_on;
    const bool paragraph = ns == text_ns && (name == "p" || name == "h");
    if (paragraph_depth_ == 0) {
      if (!paragraph) return Next::skip;
      if (paragraphs_++ > 0) add_text("\n");
      ++paragraph_depth_;
    } else if (ns == draw_ns || (ns == office_ns && name == "annotation") ||
               (ns == table_ns && name == "table")) {
      return Next::skip;  // a shape or a comment anchored in the paragraph
    } else if (paragraph) {
      ++paragraph_depth_;
    } else if (ns == text_ns) {
      if (name == "s") {
        // text:s stands for text:c spaces, one when c is absent (ODF 1.2, 6.1.3).
        const std::uint64_t spaces = repeat_count(attributes(text_ns, "c"));
        add_spaces(spaces);
      } else if (name == "tab") {
        add_text("\t");
      } else if (name == "line-break") {
        add_text("\n");
      }
    }
    return Next::go_on;
  }

  // Each piece of a cell's text is charged to the cell's bound and, where it is built, to the
  // table's, before it is built: a text:s of sixteen million spaces costs nothing unused.
  void grow_text(std::uint64_t count) {
    if (text_length_ + count > max_cell_text)
      throw Error(Failure::too_much_text, "a text longer than 16 MiB");
    text_length_ += count;
    if (!keep_text_) return;
    if (texts_built_ + count > max_form_text)
      throw Error(Failure::too_much_text,
                  "table \"" + table_name_ + "\" holds texts of more than 256 MiB");
    texts_built_ += count;
  }
  void add_text(std::string_view piece) {
    grow_text(piece.size());
    if (keep_text_) text_ += piece;
  }
  void add_spaces(std::uint64_t count) {
    grow_text(count);
    if (keep_text_) text_.append(static_cast<std::size_t>(count), ' ');
  }

  void end_in_cell(std::string_view ns, std::string_view name) {
    if (capture_ && ns == text_ns && (name == "p" || name == "h")) --paragraph_depth_;
  }

  CellValue cell_value() {
    const auto bad = [&](std::string_view what) {
      return Error(Failure::damaged, "table \"" + table_name_ + "\" cell " +
                                         static_cast<char>('A' + cell_from_) +
                                         std::to_string(row_number_) + ": bad " +
                                         std::string(what) + " " + quoted_value(value_));
    };
    // A typed cell without its value: a formula never calculated (StarOffice writes such
    // cells), empty as a workbook formula without a stored result is.
    if (!has_value_ && value_type_ != ValueType::none && value_type_ != ValueType::string)
      return {};
    switch (value_type_) {
      case ValueType::number:
        if (auto number = number_value(value_)) return *number;
        throw bad("number");
      case ValueType::date:
        if (auto date = iso_datetime_value(value_)) return *date;
        throw bad("date");
      case ValueType::time: {
        const auto length = iso_duration(value_);
        if (!length) throw bad("time");
        if (*length >= std::chrono::microseconds(0) && *length < std::chrono::hours(24))
          return TimeOfDay{*length};
        return Duration{*length};
      }
      case ValueType::boolean:
        return value_ == "true" || value_ == "1";
      case ValueType::string:
        // A text not built (its column is not used) is an empty one: a cell that is not blank.
        return paragraphs_ > 0 ? std::move(text_) : value_;
      case ValueType::none:
      case ValueType::other:
        break;
    }
    if (text_length_ > 0) return std::move(text_);
    return {};
  }

  void close_cell() {
    CellValue value = cell_value();
    const std::uint64_t until = std::min<std::uint64_t>(column_, read_columns);
    for (std::uint64_t i = cell_from_; i + 1 < until; ++i) row.cells[i] = value;
    if (cell_from_ < until) row.cells[until - 1] = std::move(value);  // a long text, not copied
  }

  std::string table_name_;
  bool in_table_ = false;
  bool in_cell_ = false;
  bool capture_ = false;
  std::uint64_t rows_seen_ = 0;
  std::uint64_t row_number_ = 0;  // of the row being read (the first of its repeats)
  std::uint64_t column_ = 0;
  std::uint64_t cell_from_ = 0;
  ValueType value_type_ = ValueType::none;
  std::string value_;
  bool has_value_ = false;
  std::string text_;
  std::uint64_t text_length_ = 0;  // of the cell's text, built or not
  bool keep_text_ = false;
  unsigned used_columns_;
  std::uint64_t texts_built_ = 0;  // of every cell's text in the table
  int paragraphs_ = 0;
  int paragraph_depth_ = 0;
};

// Whether META-INF/manifest.xml declares encrypted entries (ODF 1.2 Part 3, 4.8).
class ManifestHandler : public XmlHandler {
 public:
  Next start(std::string_view ns, std::string_view name, const XmlAttributes&) override {
    if (ns == manifest_ns && name == "encryption-data") {
      encrypted = true;
      return Next::stop;
    }
    return Next::go_on;
  }
  bool encrypted = false;
};

}  // namespace

struct OpenDocument::Impl {
  Impl(std::string_view bytes, SkipBy skip_by) : zip(bytes), skip_by(skip_by) {}

  bool encrypted() const {
    const auto index = zip.find("META-INF/manifest.xml");
    if (!index) return false;
    ManifestHandler handler;
    try {
      XmlStream(zip, *index, "META-INF/manifest.xml", handler).run();
    } catch (const Error&) {
    }
    return handler.encrypted;
  }

  // Parses on; a failure of an encrypted package is reported as what it is.
  bool advance() {
    try {
      return stream->advance();
    } catch (const Error&) {
      if (encrypted())
        throw Error(Failure::password, "password-protected (an encrypted OpenDocument file)");
      throw;
    }
  }

  ZipArchive zip;
  SkipBy skip_by;
  std::unique_ptr<ContentHandler> content;
  std::unique_ptr<XmlStream> stream;
};

OpenDocument::OpenDocument(std::string_view bytes, SkipBy skip_by)
    : impl_(std::make_unique<Impl>(bytes, skip_by)) {}

OpenDocument::~OpenDocument() = default;

bool OpenDocument::open_table(std::string_view name, unsigned used_columns) {
  Impl& doc = *impl_;
  const auto index = doc.zip.find("content.xml");
  if (!index) {
    if (doc.encrypted())
      throw Error(Failure::password, "password-protected (an encrypted OpenDocument file)");
    if (doc.zip.find("_rels/.rels"))
      throw Error(Failure::workbook_as_ods,
                  "not an OpenDocument spreadsheet (a workbook under an .ods name)");
    throw Error(Failure::damaged, "not an OpenDocument spreadsheet (no part content.xml)");
  }
  doc.content = std::make_unique<ContentHandler>(name, used_columns);
  doc.stream =
      std::make_unique<XmlStream>(doc.zip, *index, "content.xml", *doc.content, doc.skip_by);
  while (!doc.content->found && doc.advance()) {
  }
  return doc.content->found;
}

const SheetNames& OpenDocument::table_names() const {
  static const SheetNames none;
  return impl_->content ? impl_->content->names : none;
}

void OpenDocument::use_columns(unsigned used_columns) {
  if (impl_->content) impl_->content->use_columns(used_columns);
}

const TableRow* OpenDocument::next_row() {
  Impl& doc = *impl_;
  if (!doc.stream) return nullptr;
  doc.content->row_ready = false;
  while (!doc.content->row_ready) {
    if (doc.advance()) continue;
    // The table has ended: the rest of the part is read too, so that its CRC-32 is checked.
    doc.stream->finish();
    doc.stream.reset();
    return nullptr;
  }
  return &doc.content->row;
}

}  // namespace zorva::platform
