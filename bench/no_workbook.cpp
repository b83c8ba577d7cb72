// The run without its workbook, for the benchmark of what the workbook costs: linked into the
// program in place of the writer, it writes nothing and keeps nothing.
#include "platform/xlsx/workbook_writer.h"

#include "platform/xlsx/deflated_sheets.h"

namespace zorva::platform {

WorkbookWriter::WorkbookWriter(const Path& path, std::string continued, WorkbookLimits limits)
    : path_(path), continued_(std::move(continued)), limits_(limits) {}
WorkbookWriter::~WorkbookWriter() = default;
std::size_t WorkbookWriter::add_table(std::string_view) {
  return 0;
}
void WorkbookWriter::begin_row(std::size_t, bool) {}
FieldFate WorkbookWriter::field(const CellValue&, std::string_view) {
  return FieldFate::whole;
}
void WorkbookWriter::end_row() {}
void WorkbookWriter::finish() {}
void WorkbookWriter::take_name() {}

}  // namespace zorva::platform
