#include "platform/sheets/workbook.h"

#include <charconv>
#include <map>
#include <optional>

#include "platform/error.h"
#include "platform/sheets/date_format.h"
#include "platform/sheets/ooxml_text.h"
#include "platform/sheets/package_parts.h"
#include "platform/sheets/parse_stored.h"
#include "platform/sheets/sheet_limits.h"
#include "platform/text/ascii.h"
#include "platform/xml/xml_stream.h"
#include "platform/zip/zip_archive.h"

namespace zorva::platform {
namespace {

constexpr std::string_view main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view relationships_ns =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view package_ns =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr unsigned long long past_last_row = max_rows + 1;

std::optional<unsigned long long> parse_unsigned(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  unsigned long long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

// The relationship type's last segment: transitional and strict types end alike.
std::string_view type_name(std::string_view type) {
  const std::size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

// The parts that a relationships part names for the questions asked: the target of the first
// relationship of each type wanted, and of the last one of the id wanted. Nothing else is kept,
// however many relationships the part lists.
class RelationshipsHandler : public XmlHandler {
 public:
  RelationshipsHandler(std::string base_folder, std::vector<std::string_view> types,
                       std::optional<std::string> id = std::nullopt)
      : base_folder_(std::move(base_folder)), types_(std::move(types)), id_(std::move(id)) {
    of_type.resize(types_.size());
  }
  Next start(std::string_view ns, std::string_view name, const XmlAttributes& attributes) override {
    if (ns != package_ns || name != "Relationship") return Next::go_on;
    if (attributes("TargetMode") == "External") return Next::go_on;
    const std::string_view type = type_name(attributes("Type"));
    for (std::size_t i = 0; i < types_.size(); ++i)
      if (type == types_[i] && !of_type[i])
        of_type[i] = resolve_part(base_folder_, attributes("Target"));
    if (id_ && attributes("Id") == *id_) of_id = resolve_part(base_folder_, attributes("Target"));
    return Next::go_on;
  }

  std::vector<std::optional<std::string>> of_type;  // in the order of the types wanted
  std::optional<std::string> of_id;

 private:
  std::string base_folder_;
  std::vector<std::string_view> types_;
  std::optional<std::string> id_;
};

// The workbook part: its date system, and the first sheet of the name wanted.
class WorkbookPartHandler : public XmlHandler {
 public:
  explicit WorkbookPartHandler(std::string_view sheet_name) : sheet_name_(sheet_name) {}
  Next start(std::string_view ns, std::string_view name, const XmlAttributes& attributes) override {
    if (ns != main_ns) return Next::go_on;
    if (name == "workbookPr") {
      const std::string_view d = attributes("date1904");
      date1904 = d == "1" || d == "true";
    } else if (name == "sheet") {
      const std::string_view sheet = attributes("name");
      if (sheet == sheet_name_) {
        relationship_id = std::string(attributes(relationships_ns, "id"));
        return Next::stop;
      }
      names.add(sheet);
    }
    return Next::go_on;
  }
  Next end(std::string_view ns, std::string_view name) override {
    return ns == main_ns && name == "sheets" ? Next::stop : Next::go_on;
  }

  bool date1904 = false;
  std::optional<std::string> relationship_id;  // of the sheet wanted, where there is one
  SheetNames names;                            // of the sheets before it, or all

 private:
  std::string_view sheet_name_;
};

class StylesHandler : public XmlHandler {
 public:
  Next start(std::string_view ns, std::string_view name, const XmlAttributes& attributes) override {
    if (ns != main_ns) return Next::go_on;
    // Fonts, fills, borders and the named styles' formats (often most of the part) come before
    // the cell formats and say nothing about a value.
    if (name == "fonts" || name == "fills" || name == "borders" || name == "cellStyleXfs")
      return Next::skip;
    if (name == "numFmt") {
      if (auto id = parse_unsigned(attributes("numFmtId"))) {
        const std::string_view code = attributes("formatCode");
        charge(code.size() + entry_cost);
        codes_[*id] = std::string(code);
      }
    } else if (name == "cellXfs") {
      in_cell_xfs_ = true;
    } else if (name == "xf" && in_cell_xfs_) {
      const auto id = parse_unsigned(attributes("numFmtId")).value_or(0);
      charge(sizeof(DateTokens));
      xf_tokens.push_back(tokens_for(id));
    }
    return Next::go_on;
  }
  Next end(std::string_view ns, std::string_view name) override {
    return ns == main_ns && name == "cellXfs" ? Next::stop : Next::go_on;
  }

  std::vector<DateTokens> xf_tokens;

 private:
  // Each format is classified once, however many styles use it. A format code far longer than
  // any program writes (Excel stops at 255 characters) is no date format.
  static constexpr std::size_t longest_code = 1024;
  DateTokens tokens_for(unsigned long long id) {
    if (const auto known = classified_.find(id); known != classified_.end()) return known->second;
    DateTokens tokens;
    if (const auto it = codes_.find(id); it != codes_.end()) {
      if (it->second.size() <= longest_code) tokens = date_tokens(it->second);
    } else if (id <= 0xFFFF) {
      tokens = date_tokens(builtin_date_format(static_cast<unsigned>(id)));
    } else {
      return tokens;  // no format: nothing to remember, however many such ids the styles use
    }
    charge(entry_cost);
    classified_.emplace(id, tokens);
    return tokens;
  }
  // What the styles keep is counted, each entry with its own cost, as shared strings are.
  static constexpr std::size_t max_kept = 32u << 20;
  static constexpr std::size_t entry_cost = 64;  // a node of a map, about
  void charge(std::size_t bytes) {
    kept_ += bytes;
    if (kept_ > max_kept) throw Error(Failure::too_much_text, "styles past 32 MiB");
  }
  std::size_t kept_ = 0;
  std::map<unsigned long long, std::string> codes_;
  std::map<unsigned long long, DateTokens> classified_;
  bool in_cell_xfs_ = false;
};

// Collects the text of <t> elements outside phonetic runs (<rPh>) inside a string item.
class RichTextCollector {
 public:
  void start(std::string_view name) {
    if (name == "rPh") ++phonetic_depth_;
    if (name == "t" && phonetic_depth_ == 0) in_t_ = true;
  }
  void end(std::string_view name) {
    if (name == "rPh") --phonetic_depth_;
    if (name == "t") in_t_ = false;
  }
  void text(std::string_view piece, std::string& out) const {
    if (in_t_) append_cell_text_piece(out, piece);
  }
  void reset() {
    phonetic_depth_ = 0;
    in_t_ = false;
  }

 private:
  int phonetic_depth_ = 0;
  bool in_t_ = false;
};

class SharedStringsHandler : public XmlHandler {
 public:
  Next start(std::string_view ns, std::string_view name, const XmlAttributes&) override {
    if (ns != main_ns) return Next::go_on;
    if (name == "si") {
      in_item_ = true;
      current_.clear();
      rich_.reset();
    } else if (in_item_) {
      rich_.start(name);
    }
    return Next::go_on;
  }
  Next end(std::string_view ns, std::string_view name) override {
    if (ns != main_ns) return Next::go_on;
    if (name == "si") {
      in_item_ = false;
      // Each item costs its text and a string of its own, an empty one too.
      kept_ += current_.size() + sizeof(std::string);
      if (kept_ > max_kept) throw Error(Failure::too_much_text, "shared strings past 32 MiB");
      strings.push_back(ooxml_decoded(current_));
      return strings.size() > highest_asked ? Next::pause : Next::go_on;
    }
    if (in_item_) rich_.end(name);
    return Next::go_on;
  }
  void text(std::string_view piece) override {
    if (in_item_) rich_.text(piece, current_);
  }

  std::vector<std::string> strings;
  std::size_t highest_asked = 0;  // the index of the string asked for last

 private:
  // The strings read are kept up to the highest one asked for; no form needs more than this.
  static constexpr std::size_t max_kept = 32u << 20;
  std::size_t kept_ = 0;
  bool in_item_ = false;
  std::string current_;
  RichTextCollector rich_;
};

// One cell of columns A to C as stored: its type, style and texts.
struct RawCell {
  bool present = false;
  std::string type;
  unsigned long long style = 0;
  bool has_value = false;
  std::string value;
  bool has_inline = false;
  std::string inline_text;
};

// Reads a worksheet part row by row, pausing after each row, keeping columns A to C only.
class SheetHandler : public XmlHandler {
 public:
  Next start(std::string_view ns, std::string_view name, const XmlAttributes& attributes) override {
    if (ns != main_ns) return Next::go_on;
    if (name == "row") {
      // <row> may omit r (ECMA-376 Part 1, 18.3.1.73); it then follows the previous row.
      // A number past the last row of every sheet is past the end: the form ends there.
      const auto r = parse_unsigned(attributes("r"));
      row_number = !r ? row_number + 1 : static_cast<std::uint32_t>(std::min(*r, past_last_row));
      for (RawCell& cell : cells) cell.present = false;
      column_ = -1;
      in_row_ = true;
      complete = false;
      // A row past the one asked for tells that one is absent: its content may never be needed.
      if (row_number > asked_row) return Next::pause;
    } else if (name == "c" && in_row_) {
      // <c> may omit r (ECMA-376 Part 1, 18.3.1.4); it then takes the next column.
      const std::string_view ref = attributes("r");
      column_ = ref.empty() ? column_ + 1 : column_of(ref);
      current_ =
          column_ >= 0 && column_ < static_cast<long>(read_columns) ? &cells[column_] : nullptr;
      if (current_ != nullptr) {
        current_->present = true;
        current_->type = attributes("t");
        current_->style = parse_unsigned(attributes("s")).value_or(0);
        current_->has_value = false;
        current_->value.clear();
        current_->has_inline = false;
        current_->inline_text.clear();
      }
    } else if (current_ != nullptr) {
      if (name == "v" && !in_inline_) {
        current_->has_value = true;
        in_v_ = true;
      } else if (name == "is") {
        current_->has_inline = true;
        in_inline_ = true;
        rich_.reset();
      } else if (in_inline_) {
        rich_.start(name);
      }
    }
    return Next::go_on;
  }

  Next end(std::string_view ns, std::string_view name) override {
    if (ns != main_ns) return Next::go_on;
    if (name == "row") {
      in_row_ = false;
      current_ = nullptr;
      complete = true;
      return Next::pause;
    }
    if (name == "sheetData") return Next::stop;
    if (name == "c") {
      current_ = nullptr;
    } else if (name == "v") {
      in_v_ = false;
    } else if (name == "is") {
      in_inline_ = false;
    } else if (in_inline_) {
      rich_.end(name);
    }
    return Next::go_on;
  }

  void text(std::string_view piece) override {
    if (current_ == nullptr) return;
    if (in_v_)
      append_cell_text_piece(current_->value, piece);
    else if (in_inline_)
      rich_.text(piece, current_->inline_text);
  }

  std::uint32_t asked_row = 0;   // the row asked for
  std::uint32_t row_number = 0;  // the row being read, or the last one read
  bool complete = false;         // whether row_number has been read to its end
  RawCell cells[read_columns];

 private:
  // The column of a reference such as "B7": 0 for A; beyond the columns read for anything
  // without letters or with more than three of them.
  static long column_of(std::string_view ref) {
    long column = 0;
    std::size_t letters = 0;
    for (char ch : ref) {
      const char letter = ascii_lower(ch);
      if (letter < 'a' || letter > 'z') break;
      if (++letters > 3) return 1 << 20;
      column = column * 26 + (letter - 'a' + 1);
    }
    return letters == 0 ? 1 << 20 : column - 1;
  }

  long column_ = -1;
  bool in_row_ = false;
  bool in_v_ = false;
  bool in_inline_ = false;
  RawCell* current_ = nullptr;
  RichTextCollector rich_;
};

}  // namespace

struct Workbook::Impl {
  Impl(std::string_view bytes, SkipBy skip_by) : zip(bytes), skip_by(skip_by) {}

  std::uint64_t member(const std::string& part) const {
    const auto index = zip.find(part);
    if (!index) throw Error(Failure::damaged, "no such part " + bounded_text(part, 60));
    return *index;
  }

  const std::string& shared_string(std::size_t index) {
    if (!shared_strings_stream && shared_strings_part && !shared_strings_missing) {
      if (const auto member_index = zip.find(*shared_strings_part))
        shared_strings_stream =
            std::make_unique<XmlStream>(zip, *member_index, *shared_strings_part, shared_strings);
      else
        shared_strings_missing = true;  // named by a relationship, absent from the package
    }
    shared_strings.highest_asked = index;
    while (shared_strings.strings.size() <= index && shared_strings_stream &&
           shared_strings_stream->advance()) {
    }
    if (index >= shared_strings.strings.size()) {
      // The whole part has been read, or it is absent.
      throw Error(Failure::damaged, "shared string " + std::to_string(index) + " out of range (" +
                                        std::to_string(shared_strings.strings.size()) +
                                        " strings)");
    }
    return shared_strings.strings[index];
  }

  DateTokens style_tokens(unsigned long long style) {
    if (!styles_read) {
      styles_read = true;
      if (styles_part) {
        if (const auto index = zip.find(*styles_part)) {
          StylesHandler handler;
          XmlStream(zip, *index, *styles_part, handler, skip_by).run();
          xf_tokens = std::move(handler.xf_tokens);
        }
      }
    }
    return style < xf_tokens.size() ? xf_tokens[style] : DateTokens{};
  }

  CellValue value_of(const RawCell& cell, std::uint32_t row, unsigned column) {
    if (!cell.present) return {};
    const std::string_view type = cell.type;
    const auto place = [&] {
      return "sheet \"" + sheet_name + "\" cell " + static_cast<char>('A' + column) +
             std::to_string(row);
    };
    if (type == "inlineStr" && cell.has_inline) return ooxml_decoded(cell.inline_text);
    if (!cell.has_value) return {};
    if (type == "s") {
      if (cell.value.empty()) return {};  // <v/>: no string chosen, an empty cell
      const auto index = parse_unsigned(cell.value);
      if (!index)
        throw Error(Failure::damaged,
                    place() + ": bad shared string index " + quoted_value(cell.value));
      return shared_string(static_cast<std::size_t>(*index));
    }
    if (type == "str" || type == "inlineStr") return ooxml_decoded(cell.value);
    if (type == "e") return cell.value;
    if (type == "b") {
      const auto index = parse_unsigned(cell.value);
      return cell.value == "true" || (index && *index != 0);
    }
    if (type == "d") {
      // Excel's Strict Open XML stores elapsed times ([h]:mm:ss) as ISO 8601 durations.
      if (const auto length = iso_duration(cell.value)) return Duration{*length};
      if (auto value = iso_datetime_value(cell.value)) return *value;
      throw Error(Failure::damaged, place() + ": bad date " + quoted_value(cell.value));
    }
    if (cell.value.empty()) return {};
    auto number = number_value(cell.value);
    if (!number)
      throw Error(Failure::damaged, place() + ": bad number " + quoted_value(cell.value));
    const DateTokens tokens = style_tokens(cell.style);
    return tokens.any() ? serial_value(*number, tokens, date1904) : *number;
  }

  ZipArchive zip;
  std::string workbook_part;
  bool date1904 = false;
  std::optional<std::string> shared_strings_part;
  std::optional<std::string> styles_part;
  SkipBy skip_by;

  SharedStringsHandler shared_strings;
  std::unique_ptr<XmlStream> shared_strings_stream;
  bool shared_strings_missing = false;
  bool styles_read = false;
  std::vector<DateTokens> xf_tokens;

  std::string sheet_name;
  SheetNames sheet_names;
  SheetHandler sheet;
  std::unique_ptr<XmlStream> sheet_stream;
};

Workbook::Workbook(std::string_view bytes, SkipBy skip_by)
    : impl_(std::make_unique<Impl>(bytes, skip_by)) {
  Impl& wb = *impl_;
  if (!wb.zip.find("_rels/.rels")) {
    if (wb.zip.find("content.xml"))
      throw Error(Failure::opendocument_as_workbook,
                  "not a workbook (an OpenDocument spreadsheet under a workbook name)");
    throw Error(Failure::damaged, "not a workbook (no part _rels/.rels)");
  }
  RelationshipsHandler package("", {"officeDocument"});
  XmlStream(wb.zip, wb.member("_rels/.rels"), "_rels/.rels", package).run();
  if (!package.of_type[0] || package.of_type[0]->empty())
    throw Error(Failure::damaged, "not a workbook (no workbook relationship in _rels/.rels)");
  wb.workbook_part = std::move(*package.of_type[0]);
}

Workbook::~Workbook() = default;

bool Workbook::open_sheet(std::string_view name) {
  Impl& wb = *impl_;
  WorkbookPartHandler workbook(name);
  XmlStream(wb.zip, wb.member(wb.workbook_part), wb.workbook_part, workbook).run();
  wb.date1904 = workbook.date1904;
  wb.sheet_names = std::move(workbook.names);
  // Small, and what every sheet is found through: a workbook without it is damaged.
  const std::string rels_part = rels_part_of(wb.workbook_part);
  RelationshipsHandler relationships(folder_of(wb.workbook_part), {"sharedStrings", "styles"},
                                     workbook.relationship_id);
  XmlStream(wb.zip, wb.member(rels_part), rels_part, relationships).run();
  wb.shared_strings_part = std::move(relationships.of_type[0]);
  wb.styles_part = std::move(relationships.of_type[1]);
  if (!workbook.relationship_id) return false;
  if (!relationships.of_id)
    throw Error(Failure::damaged, "sheet \"" + bounded_text(name, 60) +
                                      "\" has no part (no relationship " +
                                      bounded_text(*workbook.relationship_id, 60) + ")");
  wb.sheet_name = std::string(name);
  wb.sheet = SheetHandler();
  const std::string& part = *relationships.of_id;
  wb.sheet_stream = std::make_unique<XmlStream>(wb.zip, wb.member(part), part, wb.sheet);
  return true;
}

CellValue Workbook::cell(std::uint32_t row_number, unsigned column_index) {
  Impl& wb = *impl_;
  if (!wb.sheet_stream || column_index >= read_columns) return {};
  wb.sheet.asked_row = row_number;
  while (wb.sheet.row_number < row_number ||
         (wb.sheet.row_number == row_number && !wb.sheet.complete)) {
    if (!wb.sheet_stream->advance()) break;
  }
  if (wb.sheet.row_number != row_number || !wb.sheet.complete) return {};
  try {
    return wb.value_of(wb.sheet.cells[column_index], row_number, column_index);
  } catch (const Error&) {
    // A value that is no value of its type may come from damaged bytes: those are the cause.
    wb.sheet_stream->throw_if_damaged();
    if (wb.shared_strings_stream) wb.shared_strings_stream->throw_if_damaged();
    throw;
  }
}

const SheetNames& Workbook::sheet_names() const {
  return impl_->sheet_names;
}

void Workbook::finish() {
  Impl& wb = *impl_;
  if (wb.sheet_stream) wb.sheet_stream->finish();
  if (wb.shared_strings_stream) wb.shared_strings_stream->finish();
}

}  // namespace zorva::platform
