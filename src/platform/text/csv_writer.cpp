#include "platform/text/csv_writer.h"

namespace zorva::platform {
namespace {

void append_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

// Of a record under way, this much is handed to the file at a time.
constexpr std::size_t piece_size = 64 << 10;

}  // namespace

void append_csv_record(std::string& out, std::span<const std::string> fields) {
  if (fields.size() == 1 && fields.front().empty()) {
    // A bare empty field would read back as a row without fields.
    out += "\"\"";
  } else {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) out += ',';
      append_field(out, fields[i]);
    }
  }
  out += "\r\n";
}

void CsvWriter::write_record(std::span<const std::string> fields) {
  begin_record(fields.size());
  for (const std::string& text : fields) field(text);
  end_record();
}

void CsvWriter::begin_record(std::size_t fields) {
  record_.clear();
  if (file_.size() == 0) record_ += "\xEF\xBB\xBF";
  fields_ = fields;
  written_ = 0;
}

void CsvWriter::field(std::string_view text) {
  if (written_++ != 0) record_ += ',';
  if (fields_ == 1 && text.empty())
    record_ += "\"\"";  // a bare empty field would read back as a row without fields
  else
    append_field(record_, text);
  // A long record goes to the file in pieces.
  if (record_.size() >= piece_size) {
    file_.write(record_);
    record_.clear();
  }
}

void CsvWriter::end_record() {
  record_ += "\r\n";
  file_.write(record_);
  record_.clear();
}

}  // namespace zorva::platform
