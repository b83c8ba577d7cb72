// libFuzzer target: the parts of styles.xml no value depends on scanned past (the default)
// against parsed past, on any styles.xml. Wherever the parse accepts it, the values of the
// sheet's cells (numbers under every style, the date formats among them) must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_value.h"
#include "platform/error.h"
#include "platform/sheets/workbook.h"
#include "support/zip_builder.h"

namespace {

using zorva::CellValue;
using zorva::platform::SkipBy;
using zorva::platform::Workbook;

constexpr std::string_view package_rels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="r1" Target="xl/workbook.xml" Type="http://schemas.openxmlformats.org/)"
    R"(officeDocument/2006/relationships/officeDocument"/></Relationships>)";
constexpr std::string_view workbook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="data" sheetId="1" r:id="s1"/></sheets></workbook>)";
constexpr std::string_view workbook_rels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="s1" Target="worksheets/sheet1.xml" Type="http://schemas.)"
    R"(openxmlformats.org/officeDocument/2006/relationships/worksheet"/>)"
    R"(<Relationship Id="st" Target="styles.xml" Type="http://schemas.openxmlformats.org/)"
    R"(officeDocument/2006/relationships/styles"/></Relationships>)";

// Rows 1 to 8, each a number under styles 3 * row - 3 to 3 * row - 1.
std::string sheet() {
  std::string xml =
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      "<sheetData>";
  for (int row = 1; row <= 8; ++row) {
    xml += "<row r=\"" + std::to_string(row) + "\">";
    for (int column = 0; column < 3; ++column)
      xml += "<c s=\"" + std::to_string(3 * row - 3 + column) + "\"><v>45000.25</v></c>";
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

// The cells' values, or nothing when reading fails.
std::optional<std::vector<CellValue>> values(const std::string& zip, SkipBy skip_by) {
  try {
    Workbook book(zip, skip_by);
    if (!book.open_sheet("data")) std::abort();
    std::vector<CellValue> found;
    for (std::uint32_t row = 1; row <= 8; ++row)
      for (unsigned column = 0; column < 3; ++column) found.push_back(book.cell(row, column));
    return found;
  } catch (const zorva::Error&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string sheet_xml = sheet();
  const std::string zip = zorva::test::make_raw_zip(
      {{.name = "_rels/.rels", .data = std::string(package_rels)},
       {.name = "xl/workbook.xml", .data = std::string(workbook)},
       {.name = "xl/_rels/workbook.xml.rels", .data = std::string(workbook_rels)},
       {.name = "xl/worksheets/sheet1.xml", .data = sheet_xml},
       {.name = "xl/styles.xml", .data = std::string(reinterpret_cast<const char*>(data), size)}});
  const auto parsed = values(zip, SkipBy::parse);
  if (!parsed) return 0;
  const auto scanned = values(zip, SkipBy::scan);
  if (!scanned || *scanned != *parsed) std::abort();
  return 0;
}
