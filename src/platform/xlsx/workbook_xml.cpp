#include "platform/xlsx/workbook_xml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/text/ascii.h"

namespace zorva::platform {
namespace {

constexpr std::string_view declaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view main_namespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view relationships_namespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view package_relationships_namespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// The styles of the cells (styles_part), by their index.
constexpr std::string_view date_style = "1", date_time_style = "2", time_style = "3",
                           whole_style = "4";

// Excel's General format shows a whole number of 12 digits or more in scientific notation
// (123456789012 as 1.23457E+11): such a number is shown by the format "0", whole.
std::string_view number_style(double v) {
  return std::abs(v) >= 1e11 && v == std::floor(v) ? whole_style : std::string_view();
}

// The bytes of the UTF-8 character that begins with `lead` (1 for a byte that begins none).
std::size_t character_bytes(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// What a text's byte asks of a cell's text: nothing (it is written as it is), escaping as markup,
// Excel's escape, or a look at what follows.
enum class Byte : unsigned char { plain, follows, markup, control, underscore, ef };
constexpr auto byte_kinds = [] {
  std::array<Byte, 256> kinds{};
  for (int b = 0; b < 0x20; ++b) kinds[b] = Byte::control;
  kinds['\t'] = kinds['\n'] = Byte::plain;
  kinds['&'] = kinds['<'] = kinds['>'] = Byte::markup;
  kinds['_'] = Byte::underscore;
  for (int b = 0x80; b < 0xC0; ++b) kinds[b] = Byte::follows;
  kinds[0xEF] = Byte::ef;
  return kinds;
}();

// Whether the character at `at` is U+FFFE or U+FFFF, which XML cannot hold.
bool noncharacter_at(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xEF &&
         static_cast<unsigned char>(text[at + 1]) == 0xBF &&
         static_cast<unsigned char>(text[at + 2]) >= 0xBE;
}

// A character XML cannot hold as it is (a carriage return, read back, would be a line feed),
// which a cell holds as Excel's escape of it: "_x000D_"; U+FFFE and U+FFFF too.
bool written_as_escape_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const Byte kind = byte_kinds[static_cast<unsigned char>(text[at])];
  return kind == Byte::control || (kind == Byte::ef && noncharacter_at(text, at));
}

// Whether the "_" at `at` would begin an escape in the cell as it is written: one of Excel's
// escapes in the text (_x0041_), or "_x0041" whose next character is written as an escape, the
// "_" of which would close it.
bool escape_shaped_at(std::string_view text, std::size_t at) {
  if (ooxml_escape_at(text, at) >= 0) return true;
  if (at + 6 > text.size() || text[at + 1] != 'x') return false;
  for (std::size_t k = at + 2; k < at + 6; ++k)
    if (hex_value(text[k]) < 0) return false;
  return written_as_escape_at(text, at + 6);
}

void append_number(std::string& out, double v) {
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, v);
  out.append(text, result.ptr);
}

void append_unsigned(std::string& out, std::uint64_t v) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, v);
  out.append(text, result.ptr);
}

// A text of the project's own or a sheet's name in an attribute or an element.
void append_escaped(std::string& out, std::string_view text) {
  for (const char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
}

// A sheet's name as a reference to it quotes it: in apostrophes, its own doubled.
std::string quoted_sheet(std::string_view name) {
  std::string quoted = "'";
  for (const char ch : name) {
    if (ch == '\'') quoted += '\'';
    quoted += ch;
  }
  return quoted + "'";
}

// The extent of a sheet's cells: "A1:G4", "A1" for one cell or none.
std::string extent(const SheetShape& shape) {
  if (shape.rows == 0 || shape.columns == 0 || (shape.rows == 1 && shape.columns == 1)) return "A1";
  return "A1:" + column_letters(shape.columns - 1) + std::to_string(shape.rows);
}

// A column's width as Excel stores it for `characters` of its default font (Calibri 11: a
// digit 7 pixels wide, 5 of padding), as Excel itself writes it.
double stored_width(unsigned characters) {
  const int pixels = static_cast<int>(characters * 7.0 + 0.5) + 5;
  return static_cast<double>(static_cast<int>(pixels / 7.0 * 256.0)) / 256.0;
}

}  // namespace

std::string column_letters(std::uint32_t column) {
  std::string letters;
  for (std::uint64_t n = std::uint64_t{column} + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

CellShown append_cell_text(std::string& out, std::string_view text, std::size_t most_units) {
  // Most texts are plain and far within the limit, which no character of theirs can then pass
  // (each is at most seven characters of the cell's, and a unit at least a byte of the text's):
  // written at once.
  if (text.size() * 7 <= most_units) {
    CellShown shown;
    bool plain = true;
    for (const char ch : text) {
      const Byte kind = byte_kinds[static_cast<unsigned char>(ch)];
      plain = plain && (kind == Byte::plain || kind == Byte::follows);
      shown.characters += kind != Byte::follows;
    }
    if (plain) {
      out += text;
      return shown;
    }
  }
  CellShown shown;
  std::size_t units = 0, characters = 0;
  std::size_t plain_from = 0;  // the bytes from here on are appended as they are
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const Byte kind = byte_kinds[byte];
    if (kind == Byte::follows) continue;  // within a character
    const std::size_t bytes = std::min(character_bytes(byte), text.size() - at);
    const bool control = written_as_escape_at(text, at);
    const bool escape = kind == Byte::underscore && escape_shaped_at(text, at);
    units += bytes == 4 ? 2 : 1;
    characters += escape || control ? 7 : 1;  // "_x005F_" in place of "_", then "x..."
    if (units > most_units || characters > most_units) {
      shown.cut = true;
      break;
    }
    ++shown.characters;
    if (!escape && !control && kind != Byte::markup) continue;
    out.append(text.substr(plain_from, at - plain_from));
    if (escape) {
      out += "_x005F_";  // in place of the "_"
      plain_from = at + 1;
      continue;
    }
    if (control) {
      constexpr char hex[] = "0123456789ABCDEF";
      const unsigned unit =
          bytes == 3 ? 0xFFFEu + (static_cast<unsigned char>(text[at + 2]) & 1u) : byte;
      out += "_x";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
      out += '_';
    } else {
      out += byte == '&' ? "&amp;" : byte == '<' ? "&lt;" : "&gt;";
    }
    at += bytes - 1;
    plain_from = at + 1;
  }
  out.append(text.substr(plain_from, at - plain_from));
  return shown;
}

CellShown append_cell(std::string& out, std::string_view ref, const TypedCell& cell,
                      std::string_view text, std::size_t most_units) {
  const auto number = [&](std::string_view style, std::size_t shown) {
    out += "<c r=\"";
    out += ref;
    if (!style.empty()) {
      out += "\" s=\"";
      out += style;
    }
    out += "\"><v>";
    append_number(out, cell.number);
    out += "</v></c>";
    return CellShown{shown, false};
  };
  switch (cell.kind) {
    case TypedCell::Kind::blank:
      return {};
    case TypedCell::Kind::number:
      return number(number_style(cell.number), text.size());
    case TypedCell::Kind::date:
      return number(date_style, 10);
    case TypedCell::Kind::date_time:
      return number(date_time_style, 19);
    case TypedCell::Kind::time:
      return number(time_style, 8);
    case TypedCell::Kind::text:
      break;
  }
  out += "<c r=\"";
  out += ref;
  // Spaces at either end kept, which a reader would otherwise drop.
  const auto spacing = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
  out += text.empty() || !(spacing(text.front()) || spacing(text.back()))
             ? "\" t=\"inlineStr\"><is><t>"
             : "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
  const CellShown shown = append_cell_text(out, text, most_units);
  out += "</t></is></c>";
  return shown;
}

std::size_t shown_length(std::string_view text) {
  std::size_t length = 0;
  for (std::size_t at = 0; at < text.size();
       at += character_bytes(static_cast<unsigned char>(text[at])))
    ++length;
  return length;
}

std::string sheet_head(const SheetShape& shape) {
  std::string head(declaration);
  head += "<worksheet xmlns=\"";
  head += main_namespace;
  head += "\" xmlns:r=\"";
  head += relationships_namespace;
  head += "\"><dimension ref=\"" + extent(shape) + "\"/>";
  head += shape.first ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
                      : "<sheetViews><sheetView workbookViewId=\"0\">";
  head +=
      "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
      "<selection pane=\"bottomLeft\"/></sheetView></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/>";
  if (!shape.widths.empty()) {
    head += "<cols>";
    for (std::size_t column = 0; column < shape.widths.size();) {
      // Columns of one width at once.
      std::size_t last = column;
      while (last + 1 < shape.widths.size() && shape.widths[last + 1] == shape.widths[column])
        ++last;
      head += "<col min=\"";
      append_unsigned(head, column + 1);
      head += "\" max=\"";
      append_unsigned(head, last + 1);
      head += "\" width=\"";
      append_number(head, stored_width(shape.widths[column]));
      head += "\" customWidth=\"1\"/>";
      column = last + 1;
    }
    head += "</cols>";
  }
  head += "<sheetData>";
  return head;
}

std::string sheet_tail(const SheetShape& shape) {
  std::string tail = "</sheetData>";
  if (shape.rows > 0 && shape.columns > 0) tail += "<autoFilter ref=\"" + extent(shape) + "\"/>";
  tail +=
      "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/></worksheet>";
  return tail;
}

std::string content_types(std::size_t sheets) {
  std::string part(declaration);
  part +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/docProps/app.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  for (std::size_t n = 1; n <= sheets; ++n) {
    part += "<Override PartName=\"/xl/worksheets/sheet";
    append_unsigned(part, n);
    part +=
        ".xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  part += "</Types>";
  return part;
}

std::string package_relationships() {
  std::string part(declaration);
  part += "<Relationships xmlns=\"";
  part += package_relationships_namespace;
  part +=
      "\"><Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"xl/workbook.xml\"/>"
      "<Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
      "core-properties\" Target=\"docProps/core.xml\"/>"
      "<Relationship Id=\"rId3\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
  return part;
}

std::string app_properties(const std::vector<std::string>& names) {
  std::string part(declaration);
  part +=
      "<Properties "
      "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>zorva-agregace</Application><DocSecurity>0</DocSecurity>"
      "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
      "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>";
  append_unsigned(part, names.size());
  part += "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"";
  append_unsigned(part, names.size());
  part += "\" baseType=\"lpstr\">";
  for (const std::string& name : names) {
    part += "<vt:lpstr>";
    append_escaped(part, name);
    part += "</vt:lpstr>";
  }
  part +=
      "</vt:vector></TitlesOfParts><LinksUpToDate>false</LinksUpToDate>"
      "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
      "<AppVersion>12.0000</AppVersion></Properties>";
  return part;
}

// A fixed time, so that two runs of one tree write the same bytes.
std::string core_properties() {
  std::string part(declaration);
  part +=
      "<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2000-01-01T00:00:00Z</dcterms:created>"
      "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2000-01-01T00:00:00Z</dcterms:modified>"
      "</cp:coreProperties>";
  return part;
}

std::string workbook_part(const std::vector<std::string>& names,
                          const std::vector<SheetShape>& shapes) {
  std::string part(declaration);
  part += "<workbook xmlns=\"";
  part += main_namespace;
  part += "\" xmlns:r=\"";
  part += relationships_namespace;
  part +=
      "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
      "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" "
      "yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets>";
  for (std::size_t n = 0; n < names.size(); ++n) {
    part += "<sheet name=\"";
    append_escaped(part, names[n]);
    part += "\" sheetId=\"";
    append_unsigned(part, n + 1);
    part += "\" r:id=\"rId";
    append_unsigned(part, n + 1);
    part += "\"/>";
  }
  part += "</sheets>";
  // The filter of each sheet with cells, as Excel names it.
  std::string filters;
  for (std::size_t n = 0; n < names.size(); ++n) {
    const SheetShape& shape = shapes[n];
    if (shape.rows == 0 || shape.columns == 0) continue;
    filters += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"";
    append_unsigned(filters, n);
    filters += "\" hidden=\"1\">";
    append_escaped(filters, quoted_sheet(names[n]));
    filters += "!$A$1:$" + column_letters(shape.columns - 1) + "$" + std::to_string(shape.rows);
    filters += "</definedName>";
  }
  if (!filters.empty()) part += "<definedNames>" + filters + "</definedNames>";
  part += "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
  return part;
}

std::string workbook_relationships(std::size_t sheets) {
  std::string part(declaration);
  part += "<Relationships xmlns=\"";
  part += package_relationships_namespace;
  part += "\">";
  for (std::size_t n = 1; n <= sheets; ++n) {
    part += "<Relationship Id=\"rId";
    append_unsigned(part, n);
    part +=
        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet";
    append_unsigned(part, n);
    part += ".xml\"/>";
  }
  part += "<Relationship Id=\"rId";
  append_unsigned(part, sheets + 1);
  part +=
      "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/></Relationships>";
  return part;
}

// The cells' styles: 0 plain, 1 a date, 2 a date-time, 3 a time, each shown as the table shows
// it, and 4 a whole number of many digits, shown whole (the built-in format 1, "0").
std::string styles_part() {
  std::string part(declaration);
  part += "<styleSheet xmlns=\"";
  part += main_namespace;
  part +=
      "\"><numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"hh:mm:ss\"/></numFmts>"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
      "</font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border>"
      "<left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\">"
      "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
      "xfId=\"0\"/>"
      "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
      "applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
      "applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
      "applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
      "applyNumberFormat=\"1\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
      "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\" "
      "defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
      "</styleSheet>";
  return part;
}

}  // namespace zorva::platform
