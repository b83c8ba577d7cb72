/*
 * Builds spreadsheet packages in memory, valid ones and ones meant to be refused. XML text is put
 * together first as (name, content) pairs, which either go straight to make_zip or become
 * RawMember entries that a caller alters before make_raw_zip. The bomb workbook takes the second
 * path, with its sheet swapped for deflated data. Caller text goes into the XML as given, so it
 * must already be escaped where well-formed XML is wanted.
 */
#include "support/package_builder.h"

#include <stdexcept>

namespace zorva::test {
namespace {

// Ends in a slash, so a relationship type is this plus one word, such as "worksheet". It is built
// at start-up, so workbook_parts must not be called from another file's static initialiser.
const std::string types = std::string(relationships_ns) + "/";
constexpr std::string_view sheet_part = "xl/worksheets/sheet1.xml";

}  // namespace

std::string sheet_xml(std::string_view sheet_data) {
  return "<worksheet xmlns=\"" + std::string(main_ns) + "\"><sheetData>" + std::string(sheet_data) +
         "</sheetData></worksheet>";
}

std::vector<std::pair<std::string, std::string>> workbook_parts(const WorkbookContent& content) {
  const std::string package_ns(package_relationships_ns);
  std::vector<std::pair<std::string, std::string>> parts;
  parts.push_back({"_rels/.rels", "<Relationships xmlns=\"" + package_ns +
                                      "\"><Relationship Id=\"rId1\" Type=\"" + types +
                                      "officeDocument\" Target=\"xl/workbook.xml\"/>"
                                      "</Relationships>"});
  parts.push_back({"xl/workbook.xml",
                   "<workbook xmlns=\"" + std::string(main_ns) + "\" xmlns:r=\"" +
                       std::string(relationships_ns) + "\">" + std::string(content.workbook_pr) +
                       "<sheets><sheet name=\"" + std::string(content.sheet_name) +
                       "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
  // The element stays open while the optional parts below add to it, and is closed just before the
  // part is stored.
  std::string rels = "<Relationships xmlns=\"" + package_ns +
                     "\"><Relationship Id=\"rId1\" Type=\"" + types +
                     "worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  // The relationship and its part are added together, so neither exists without the other. The ids
  // are fixed rather than counted: a workbook with styles but no shared strings has rId1 and rId3.
  if (!content.shared_items.empty()) {
    rels += "<Relationship Id=\"rId2\" Type=\"" + types +
            "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    parts.push_back({"xl/sharedStrings.xml", "<sst xmlns=\"" + std::string(main_ns) + "\">" +
                                                 std::string(content.shared_items) + "</sst>"});
  }
  if (!content.style_sheet.empty()) {
    rels += "<Relationship Id=\"rId3\" Type=\"" + types + "styles\" Target=\"styles.xml\"/>";
    parts.push_back({"xl/styles.xml", "<styleSheet xmlns=\"" + std::string(main_ns) + "\">" +
                                          std::string(content.style_sheet) + "</styleSheet>"});
  }
  rels += "</Relationships>";
  parts.push_back({"xl/_rels/workbook.xml.rels", rels});
  // The relationship's target is relative to xl/, so "worksheets/sheet1.xml" there and sheet_part
  // here must name the same part.
  parts.push_back({std::string(sheet_part), sheet_xml(content.sheet_data)});
  return parts;
}

std::string make_workbook(const WorkbookContent& content) {
  return make_zip(workbook_parts(content));
}

std::string make_workbook(std::string_view sheet_data) {
  return make_workbook({.sheet_data = sheet_data});
}

std::vector<RawMember> stored_parts(const WorkbookContent& content) {
  std::vector<RawMember> members;
  // Only name and data are set. The other fields keep their defaults, which mean stored, with CRC
  // and size taken from the data, so a caller may change data without updating them.
  for (auto& [name, data] : workbook_parts(content)) members.push_back({name, data});
  return members;
}

// Gives a reference into the vector, good until the vector grows or is destroyed. The first match
// wins, and an unknown name throws, so a mistyped part name fails the test instead of changing
// nothing.
RawMember& part_named(std::vector<RawMember>& parts, std::string_view name) {
  for (RawMember& part : parts)
    if (part.name == name) return part;
  throw std::runtime_error("no part " + std::string(name));
}

std::string opendocument_content(std::string_view spreadsheet) {
  return "<office:document-content" + std::string(odf_prefixes) +
         "><office:body><office:spreadsheet>" + std::string(spreadsheet) +
         "</office:spreadsheet></office:body></office:document-content>";
}

std::string make_opendocument(std::string_view spreadsheet) {
  // The mimetype member comes first, where OpenDocument expects it.
  return make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                   {"content.xml", opendocument_content(spreadsheet)}});
}

std::string space_runs_form(int rows) {
  const std::string spaces = "<text:p><text:s text:c=\"16000000\"/></text:p>";
  std::string table = "<table:table table:name=\"data\">";
  // Each row holds two runs of 16,000,000 spaces, so 10 rows stand for 320 million. With zero rows
  // or fewer the table is empty.
  for (int i = 0; i < rows; ++i)
    table += "<table:table-row><table:table-cell>" + spaces + "</table:table-cell>" +
             "<table:table-cell office:value-type=\"float\" office:value=\"1\">" + spaces +
             "</table:table-cell></table:table-row>";
  return make_opendocument(table + "</table:table>");
}

const std::vector<ZipBomb>& sheet_zip_bombs() {
  static const std::string head = "<worksheet xmlns=\"" + std::string(main_ns) + "\"><sheetData>";
  static const std::string tail = "</sheetData></worksheet>";
  // Each block is 1 MiB (1 << 20), so sixteen reach the 16 MiB the last two causes name and 304
  // reach the first one's 304 MiB. The spaces lie between rows, outside any cell text, while the
  // other two put every block inside a single comment or text node.
  static const std::vector<ZipBomb> bombs = {
      {"whitespace between rows", head + std::string(row_a1), std::string(1 << 20, ' '), tail,
       "part xl/worksheets/sheet1.xml inflates to more than 304 MiB (a zip bomb)", Failure::bomb},
      {"one comment", head + "<!--", std::string(1 << 20, 'a'), "-->" + tail,
       "part xl/worksheets/sheet1.xml line 1: an XML token longer than 16 MiB",
       Failure::too_much_text},
      {"one text node", head + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>",
       std::string(1 << 20, 'a'), "</t></is></c></row>" + tail, "a text longer than 16 MiB",
       Failure::too_much_text},
  };
  return bombs;
}

std::string bomb_workbook(const ZipBomb& bomb) {
  // The one-row sheet is a placeholder. The assignment replaces the whole member, its name, method
  // and sizes included, which is why the name is passed again.
  auto parts = stored_parts({.sheet_data = row_a1});
  part_named(parts, sheet_part) =
      deflated_repeat(std::string(sheet_part), bomb.prefix, bomb.block, 3072, bomb.suffix);
  return make_raw_zip(parts);
}

}  // namespace zorva::test
