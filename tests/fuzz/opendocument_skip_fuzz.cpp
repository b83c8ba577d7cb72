// libFuzzer target: tables before "data" scanned past (the default) against parsed past, on any
// content.xml. Wherever the parse accepts the document, the scan must give the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/sheets/opendocument.h"
#include "support/zip_builder.h"

namespace {

using zorva::platform::OpenDocument;
using zorva::platform::SkipBy;
using zorva::platform::TableRow;

// The rows of table "data", or nothing when it fails.
std::optional<std::vector<TableRow>> rows(const std::string& zip, SkipBy skip_by) {
  try {
    OpenDocument document(zip, skip_by);
    std::vector<TableRow> found;
    if (!document.open_table("data")) return found;
    found.emplace_back();  // a mark: the table was found
    while (const TableRow* row = document.next_row()) found.push_back(*row);
    return found;
  } catch (const zorva::Error&) {
    return std::nullopt;
  }
}

bool same(const TableRow& a, const TableRow& b) {
  if (a.repeat != b.repeat || a.length != b.length) return false;
  for (int i = 0; i < 3; ++i)
    if (!(a.cells[i] == b.cells[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string zip = zorva::test::make_raw_zip(
      {{.name = "content.xml", .data = std::string(reinterpret_cast<const char*>(data), size)}});
  const auto parsed = rows(zip, SkipBy::parse);
  if (!parsed) return 0;
  const auto scanned = rows(zip, SkipBy::scan);
  if (!scanned || scanned->size() != parsed->size()) std::abort();
  for (std::size_t i = 0; i < parsed->size(); ++i)
    if (!same((*parsed)[i], (*scanned)[i])) std::abort();
  return 0;
}
