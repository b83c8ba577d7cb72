#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/os/record_file.h"

namespace zorva::platform {

/// Appends one CSV record of the given field texts, with its CR LF: minimal quoting, a lone
/// empty field as "".
void append_csv_record(std::string& out, std::span<const std::string> fields);

/// Writes CSV records to a file: UTF-8 with a byte-order mark ahead of the file's first record.
/// A record is written whole (write_record) or field by field as its texts come (begin_record,
/// field, end_record), so that a record of a million fields is never held twice.
class CsvWriter {
 public:
  explicit CsvWriter(RecordFile& file) : file_(file) {}
  void write_record(std::span<const std::string> fields);

  /// Starts a record of this many fields.
  void begin_record(std::size_t fields);
  /// The next field's text.
  void field(std::string_view text);
  /// Ends the record with its CR LF and hands it to the file.
  void end_record();

 private:
  RecordFile& file_;
  std::string record_;
  std::size_t fields_ = 0;
  std::size_t written_ = 0;
};

}  // namespace zorva::platform
