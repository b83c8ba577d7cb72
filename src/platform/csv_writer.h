#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace zorva::platform {

/// Appends one CSV record of the given field texts, with its CR LF: minimal quoting, a lone
/// empty field as "".
void append_csv_record(std::string& out, std::span<const std::string> fields);

/// Writes CSV records to a file: UTF-8 with a byte-order mark ahead of the file's first record.
class CsvWriter {
 public:
  explicit CsvWriter(OutputFile& file) : file_(file) {}
  void write_record(std::span<const std::string> fields);

 private:
  OutputFile& file_;
  std::string record_;
};

}  // namespace zorva::platform
