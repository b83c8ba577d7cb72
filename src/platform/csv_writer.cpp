/*
 * Builds each CSV record in a buffer kept between calls and hands it to the file in one write.
 */
#include "platform/csv_writer.h"

namespace zorva::platform {
namespace {

void append_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char ch : text) {
    // Inside quotes a quote is doubled, so a"b is written as "a""b".
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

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
  record_.clear();
  // The file's size decides, not the writer's own history: a writer given a file that already
  // holds bytes adds no mark.
  if (file_.size() == 0) record_ += "\xEF\xBB\xBF";
  append_csv_record(record_, fields);
  file_.write(record_);
}

}  // namespace zorva::platform
