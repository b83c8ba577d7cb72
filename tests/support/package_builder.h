// Spreadsheet packages built in memory for the tests: a workbook of one sheet and an
// OpenDocument spreadsheet, each as small as a reader accepts.
#pragma once

#include <string>

#include <string_view>
#include <utility>
#include <vector>
#include "platform/error.h"

#include "support/zip_builder.h"

namespace zorva::test {

inline constexpr std::string_view main_ns =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view relationships_ns =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view package_relationships_ns =
    "http://schemas.openxmlformats.org/package/2006/relationships";

/// The content of a worksheet part whose <sheetData> holds this.
std::string sheet_xml(std::string_view sheet_data);
/// A row of one cell, A1, the inline text "ID".
inline constexpr std::string_view row_a1 =
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c></row>";

/// What the workbook holds; a part that is given no content is left out.
struct WorkbookContent {
  std::string_view sheet_data = {};    ///< the content of the sheet's <sheetData>
  std::string_view shared_items = {};  ///< the <si> items of the shared strings
  std::string_view style_sheet = {};   ///< the content of <styleSheet>
  std::string_view sheet_name = "data";
  std::string_view workbook_pr = {};  ///< what comes before <sheets> in the workbook part
};

/// The parts (name, content) of the workbook.
std::vector<std::pair<std::string, std::string>> workbook_parts(const WorkbookContent& content);
/// The workbook, zipped.
std::string make_workbook(const WorkbookContent& content);
/// The workbook of one sheet "data" with this sheetData content.
std::string make_workbook(std::string_view sheet_data);
/// The workbook's parts stored as they are, to be altered before make_raw_zip.
std::vector<RawMember> stored_parts(const WorkbookContent& content);
/// The part of this name among them.
RawMember& part_named(std::vector<RawMember>& parts, std::string_view name);

/// The declarations of the office, table, text and drawing prefixes of OpenDocument, as
/// attributes of the root element, each after a space.
inline constexpr std::string_view odf_prefixes =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"";
/// A content.xml whose office:spreadsheet holds this, those prefixes declared.
std::string opendocument_content(std::string_view spreadsheet);
/// An OpenDocument package whose content.xml has this office:spreadsheet content.
std::string make_opendocument(std::string_view spreadsheet);

/// An OpenDocument form of `rows` rows, each a label of sixteen million spaces (one text:s) and
/// the number 1 whose shown text is as many: some 300 bytes a row that stand for 32 MB.
std::string space_runs_form(int rows);

/// A sheet that inflates to 3 GiB from a few kilobytes: its start, then one block 3,072 times,
/// then its end, and the cause a reader refuses it with.
struct ZipBomb {
  std::string_view name;
  std::string prefix;
  std::string block;
  std::string suffix;
  std::string_view cause;
  Failure kind;
};
const std::vector<ZipBomb>& sheet_zip_bombs();
/// The workbook whose sheet "data" is the bomb; the rest of it is what a reader needs.
std::string bomb_workbook(const ZipBomb& bomb);

}  // namespace zorva::test
