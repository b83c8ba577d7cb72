/*
 * Tests the workbook reader, read_xls_bytes, on zip packages built in memory. Small helpers write
 * cell and row XML, make_workbook or make_zip wraps it into a package, and the bytes are read in
 * header mode (the labels of column A) or body mode (A1, then the values of column B joined with
 * the notes of column C). Tests of values go mainly through body and header, which need a sheet
 * named "data"; tests of failures compare the exact cause, mainly through error_of. Each test
 * builds its own package, so the tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include "forms/form_rows.h"
#include "forms/read_file.h"
#include "platform/error.h"
#include "support/package_builder.h"
#include "support/zip_builder.h"

namespace zorva {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using test::make_workbook;

// Nothing is escaped or checked: `inner` is XML put in as it stands, so a test can write broken or
// unusual markup on purpose. The space before `attrs` appears only when there are attributes:
// cell("B8", "<f>1+1</f>") gives <c r="B8"><f>1+1</f></c>.
std::string cell(std::string_view ref, std::string_view inner, std::string_view attrs = {}) {
  return "<c r=\"" + std::string(ref) + "\"" + (attrs.empty() ? "" : " ") + std::string(attrs) +
         ">" + std::string(inner) + "</c>";
}
// An inline string keeps its text in the cell itself, so a sheet made of these needs no
// shared-strings part. The text must not hold a bare & or <, as it lands in the XML unescaped.
std::string str(std::string_view ref, std::string_view text) {
  return cell(ref, "<is><t>" + std::string(text) + "</t></is>", "t=\"inlineStr\"");
}
// Writes whatever sits in <v>, not just numbers: with t="b" the text is a boolean, with t="s" an
// index into the shared strings, with t="e" an error and with t="d" an ISO 8601 date. s="..."
// picks a style.
std::string num(std::string_view ref, std::string_view v, std::string_view attrs = {}) {
  return cell(ref, "<v>" + std::string(v) + "</v>", attrs);
}
// The number `n` and the references inside `cells` are independent, so the caller has to keep them
// in step, as in row(2, str("A2", ...)).
std::string row(int n, std::string_view cells) {
  return "<row r=\"" + std::to_string(n) + "\">" + std::string(cells) + "</row>";
}

// value() throws when the reader gives nullopt, so a workbook without a sheet "data" fails the
// test here and is never taken for an empty row. Errors of the reader itself pass through, which
// CellTypes relies on.
FormRow body(const std::string& bytes) {
  return read_xls_bytes(bytes, ReadType::body).value();
}
FormRow header(const std::string& bytes) {
  return read_xls_bytes(bytes, ReadType::header).value();
}

// The row that was read is thrown away. A read that succeeds yields "no error", which equals none
// of the expected causes, so the comparison fails with a readable message.
std::string error_of(const std::string& bytes) {
  return test::result_or_cause([&] {
    read_xls_bytes(bytes, ReadType::body);
    return std::string("no error");
  });
}

// The shape of a form: A1 opens the row in both modes, then each further sheet row adds its label
// to the header and its value to the body. Row 4 is left out, so the form ends there and row 5 is
// never reached.
TEST(ReadXls, LabelsValuesAndNotes) {
  const std::string sheet =
      row(1, str("A1", "ID")) + row(2, str("A2", "Age") + num("B2", "42")) +
      row(3, str("A3", "Smoker") + num("B3", "1", "t=\"b\"") + str("C3", "daily")) +
      row(5, str("A5", "below the end"));
  EXPECT_EQ(header(make_workbook(sheet)), (FormRow{"ID", "Age", "Smoker"}));
  // The true of B3 joins its note as "1 - daily"; B2 has no note and keeps its integer type.
  EXPECT_EQ(body(make_workbook(sheet)), (FormRow{"ID", std::int64_t{42}, "1 - daily"}));
}

// Each case is one sheet read in both modes. Header and body must come out equally long, because a
// label and its value stem from the same sheet row.
TEST(ReadXls, FormRules) {
  struct Case {
    std::string_view name;
    std::string sheet;
    FormRow header;
    FormRow body;
  };
  // Two kinds of nothing differ here. A missing cell, or a missing row, ends the form when it
  // falls in column A and gives an empty value in column B, which turns into "None" once a note
  // follows. Text of length zero is a value: the form goes on past an A cell holding "", and an
  // empty note still joins, so 5 with "" gives "5 - ". Rows and cells without r take the next
  // position, which is why <c> three times in row 2 fills A2, B2 and C2.
  const Case cases[] = {
      {"false without a note is 0",
       row(1, str("A1", "ID")) + row(2, str("A2", "Smoker") + num("B2", "0", "t=\"b\"")),
       {"ID", "Smoker"},
       {"ID", std::int64_t{0}}},
      {"empty A1 gives an empty row", row(1, num("B1", "5")) + row(2, str("A2", "x")), {}, {}},
      {"an empty A cell ends the form",
       row(1, str("A1", "ID")) + row(2, str("A2", "a")) + row(3, str("A3", "b")) +
           row(4, str("A4", "c")) + row(5, num("B5", "9")) + row(6, str("A6", "late")),
       {"ID", "a", "b", "c"},
       {"ID", {}, {}, {}}},
      {"an empty B with a note joins None",
       row(1, str("A1", "ID")) + row(2, str("A2", "L") + str("C2", "x")),
       {"ID", "L"},
       {"ID", "None - x"}},
      {"a boolean A1 stays boolean, later labels convert",
       row(1, num("A1", "1", "t=\"b\"")) + row(2, num("A2", "0", "t=\"b\"") + num("B2", "3")),
       {true, std::int64_t{0}},
       {true, std::int64_t{3}}},
      {"text of length zero is a value",
       row(1, str("A1", "")) + row(2, str("A2", "") + num("B2", "5") + str("C2", "")),
       {"", ""},
       {"", "5 - "}},
      {"a row without r follows the previous one",
       row(1, str("A1", "ID")) + "<row>" + str("A2", "next") + num("B2", "2.5") + "</row>",
       {"ID", "next"},
       {"ID", 2.5}},
      {"a cell without r takes the next column",
       row(1, str("A1", "ID")) + row(2,
                                     "<c t=\"inlineStr\"><is><t>L</t></is></c><c><v>7</v></c>"
                                     "<c t=\"inlineStr\"><is><t>n</t></is></c>"),
       {"ID", "L"},
       {"ID", "7 - n"}},
      {"columns after C are not read",
       row(1, str("A1", "ID")) + row(2, str("A2", "L") + num("B2", "1") + num("D2", "4")),
       {"ID", "L"},
       {"ID", std::int64_t{1}}},
      {"a missing row ends the form",
       row(1, str("A1", "ID")) + row(3, str("A3", "after a gap")),
       {"ID"},
       {"ID"}},
      {"a row number past the last row of a sheet ends the form",
       row(1, str("A1", "ID")) + "<row r=\"99999999999\">" + str("A2", "x") + "</row>" +
           row(3, str("A3", "y")),
       {"ID"},
       {"ID"}},
      {"a shared-string cell without a value is empty",
       row(1, str("A1", "ID")) + row(2, str("A2", "L") + cell("B2", "<v/>", "t=\"s\"")) +
           row(3, str("A3", "M") + cell("B3", "<v></v>", "t=\"s\"") + str("C3", "n")),
       {"ID", "L", "M"},
       {"ID", {}, "None - n"}},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, as the checks below are on the same lines for all of
    // them.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(header(make_workbook(c.sheet)), c.header);
    EXPECT_EQ(body(make_workbook(c.sheet)), c.body);
  }
}

// The workbook's parts under other prefixes (x: for the main namespace, as some writers do)
// and with the relationships namespace bound anew inside read the same.
TEST(ReadXls, NamespacesWhateverThePrefixes) {
  // Starts from the parts of a plain workbook and replaces two of them in place, so the
  // relationships and the remaining parts stay as the other tests have them.
  auto parts = test::workbook_parts({});
  const std::string main(test::main_ns);
  const std::string rels(test::relationships_ns);
  for (auto& [name, content] : parts) {
    // The relationships namespace is bound to rel: on the sheet element itself, not on the root.
    // The id is found only if attributes are matched by namespace, not by the usual spelling r:id.
    if (name == "xl/workbook.xml")
      content = "<x:workbook xmlns:x=\"" + main +
                "\"><x:sheets><x:sheet name=\"data\" sheetId=\"1\" " + "xmlns:rel=\"" + rels +
                "\" rel:id=\"rId1\"/></x:sheets></x:workbook>";
    // Row 1 uses the x: prefix, while row 2 makes the same namespace its default halfway through
    // the document. A reader that fixed the prefix at the root would miss row 2 and its 7.
    if (name == "xl/worksheets/sheet1.xml")
      content =
          "<x:worksheet xmlns:x=\"" + main + "\"><x:sheetData>" +
          "<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>ID</x:t></x:is></x:c></x:row>"
          "<row r=\"2\" xmlns=\"" +
          main +
          "\"><c r=\"A2\" t=\"inlineStr\"><is><t>L</t></is></c>"
          "<c r=\"B2\"><v>7</v></c></row></x:sheetData></x:worksheet>";
  }
  EXPECT_EQ(read_xls_bytes(test::make_zip(parts), ReadType::body),
            (FormRow{"ID", std::int64_t{7}}));
}

// The name has to match exactly: another letter case or a trailing space makes it a different
// sheet. The outcome is nullopt and not an error, so these calls bypass body and header, whose
// value() would throw.
TEST(ReadXls, NoSheetNamedDataGivesNone) {
  const std::string sheet = row(1, str("A1", "ID"));
  EXPECT_EQ(
      read_xls_bytes(make_workbook({.sheet_data = sheet, .sheet_name = "Data"}), ReadType::body),
      std::nullopt);
  EXPECT_EQ(
      read_xls_bytes(make_workbook({.sheet_data = sheet, .sheet_name = "data "}), ReadType::header),
      std::nullopt);
}

TEST(ReadXls, CellTypes) {
  // The cells of column B refer to these items by position, 0 to 3. Item 1 joins its runs and
  // leaves out the phonetic text in <rPh>. In item 2, _x000D_ becomes a carriage return, _x005F_
  // becomes an underscore that makes the following x000D_ plain text, and _x00e1_ shows that
  // lower-case hex digits count too. Item 3 keeps its outer spaces.
  const std::string shared =
      "<si><t>plain</t></si>"
      "<si><r><t>rich </t></r><r><rPr><b/></rPr><t>text</t></r><rPh sb=\"0\" "
      "eb=\"1\"><t>ふ</t></rPh></si>"
      "<si><t>a_x000D_b_x005F_x000D_c_x00e1_</t></si>"
      "<si><t xml:space=\"preserve\">  spaced  </t></si>";
  // Sheet row n gives entry n - 1 of `expected`, so a new row has to go into both at the same
  // place. Formulas are not computed: B6 and B7 give their stored results, and B8, which has none,
  // is empty. An empty <v> is the text "" when t="str" (B7) but an empty value without a type
  // (B14).
  const std::string sheet =
      row(1, str("A1", "ID")) + row(2, str("A2", "s") + num("B2", "0", "t=\"s\"")) +
      row(3, str("A3", "rich") + num("B3", "1", "t=\"s\"")) +
      row(4, str("A4", "escapes") + num("B4", "2", "t=\"s\"")) +
      row(5, str("A5", "spaces") + num("B5", "3", "t=\"s\"")) +
      row(6, str("A6", "str") + cell("B6", "<f>A1</f><v>ID</v>", "t=\"str\"")) +
      row(7, str("A7", "empty str") + cell("B7", "<f>\"\"</f><v></v>", "t=\"str\"")) +
      row(8, str("A8", "no result") + cell("B8", "<f>1+1</f>")) +
      row(9, str("A9", "error") + num("B9", "#DIV/0!", "t=\"e\"")) +
      row(10, str("A10", "real") + num("B10", "0.1")) +
      row(11, str("A11", "big") + num("B11", "12345678901234567890")) +
      row(12, str("A12", "iso") + num("B12", "2023-03-15T10:20:30.5", "t=\"d\"")) +
      row(13, str("A13", "iso date") + num("B13", "2023-03-15", "t=\"d\"")) +
      row(14, str("A14", "empty v") + cell("B14", "<v></v>")) +
      row(15, str("A15", "inline runs") +
                  cell("B15", "<is><r><t>x</t></r><r><t>y</t></r></is>", "t=\"inlineStr\"")) +
      row(16, str("A16", "unicode") + str("B16", "Příliš žluťoučký")) +
      // Excel's Strict Open XML stores elapsed times as ISO 8601 durations.
      row(17, str("A17", "strict elapsed") + num("B17", "PT24H0M0.000S", "t=\"d\"")) +
      row(18, str("A18", "strict zero") + num("B18", "PT0H0M0.000S", "t=\"d\"")) +
      row(19, str("A19", "strict negative") + num("B19", "-PT1H", "t=\"d\"")) +
      row(20, str("A20", "strict days") + num("B20", "P1DT2H", "t=\"d\"")) +
      row(21, str("A21", "bad date") + num("B21", "PT", "t=\"d\""));
  // 12345678901234567890 is above the largest 64-bit signed integer, 9223372036854775807, so it
  // comes out as a double. P1DT2H is 24 + 2 = 26 hours. A date without a time stays a date and
  // does not become a DateTime at midnight.
  const FormRow expected{"ID",
                         "plain",
                         "rich text",
                         "a\rb_x000D_c\xc3\xa1",
                         "  spaced  ",
                         "ID",
                         "",
                         {},
                         "#DIV/0!",
                         0.1,
                         12345678901234567890.0,
                         DateTime(sys_days(2023y / March / 15)) + 10h + 20min + 30s + 500ms,
                         2023y / March / 15,
                         {},
                         "xy",
                         "Příliš žluťoučký",
                         Duration{24h},
                         Duration{0h},
                         Duration{-1h},
                         Duration{26h}};
  // Cuts the XML just before row 21, whose bad date would make the whole read fail. The text
  // searched for must match what row() writes, or the cut would not happen and the first check
  // would throw.
  const std::string through_row_20 = sheet.substr(0, sheet.find("<row r=\"21\""));
  EXPECT_EQ(body(make_workbook({.sheet_data = through_row_20, .shared_items = shared})), expected);
  // The same sheet with row 21 in it. One bad cell fails the entire read and gives no partial row;
  // PT is a duration without a single component.
  try {
    body(make_workbook({.sheet_data = sheet, .shared_items = shared}));
    ADD_FAILURE() << "an empty duration was read";
  } catch (const Error& error) {
    // The cause names the sheet, the cell and the text found, enough to locate the cell in a
    // spreadsheet program.
    EXPECT_EQ(error.cause(), "sheet \"data\" cell B21: bad date \"PT\"");
  }
}

// A number becomes a date or a time only through its style: s picks an entry of cellXfs, whose
// numFmtId leads to a built-in format or to a code in numFmts.
TEST(ReadXls, DateStylesAndTheDateSystem) {
  // The lone xf in cellStyleXfs must not be counted. If it were, s="1" would land on format 0 and
  // B3 would stay a number. Code 165 holds quoted currency text and is no date format.
  const std::string styles =
      "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00\\ &quot;Kč&quot;\"/></numFmts>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
      "<cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"165\"/><xf numFmtId=\"46\"/><xf numFmtId=\"21\"/></cellXfs>";
  // Serial 45000 is 2023-03-15 and the .5 of B4 is noon. Format 46 counts elapsed time, so 1.25
  // days are 30 hours; format 21 is a time of day, so 0.4375 * 24 = 10.5 gives 10:30. A negative
  // serial under a date style and a style index beyond the six entries both leave the number as it
  // is.
  const std::string sheet = row(1, str("A1", "ID")) +
                            row(2, str("A2", "plain") + num("B2", "45000")) +
                            row(3, str("A3", "date") + num("B3", "45000", "s=\"1\"")) +
                            row(4, str("A4", "custom") + num("B4", "45000.5", "s=\"2\"")) +
                            row(5, str("A5", "money") + num("B5", "45000", "s=\"3\"")) +
                            row(6, str("A6", "elapsed") + num("B6", "1.25", "s=\"4\"")) +
                            row(7, str("A7", "time") + num("B7", "0.4375", "s=\"5\"")) +
                            row(8, str("A8", "negative") + num("B8", "-1", "s=\"1\"")) +
                            row(9, str("A9", "style out of range") + num("B9", "1", "s=\"99\""));
  const FormRow expected1900{"ID",
                             std::int64_t{45000},
                             2023y / March / 15,
                             DateTime(sys_days(2023y / March / 15)) + 12h,
                             std::int64_t{45000},
                             Duration{30h},
                             TimeOfDay{10h + 30min},
                             std::int64_t{-1},
                             std::int64_t{1}};
  EXPECT_EQ(body(make_workbook({.sheet_data = sheet, .style_sheet = styles})), expected1900);

  // The name refers to the cell looked at, but the variable holds the whole form; index 2 is sheet
  // row 3. Day counts in the 1904 system start 1462 days later, so 45000 moves from 2023-03-15 to
  // 2027-03-16.
  const FormRow row3 = body(make_workbook(
      {.sheet_data = sheet, .style_sheet = styles, .workbook_pr = "<workbookPr date1904=\"1\"/>"}));
  EXPECT_EQ(row3.at(2), CellValue(2027y / March / 16));
  // The flag is an XML boolean, so "true" must work just as "1" does.
  const FormRow row3_true = body(make_workbook({.sheet_data = sheet,
                                                .style_sheet = styles,
                                                .workbook_pr = "<workbookPr date1904=\"true\"/>"}));
  EXPECT_EQ(row3_true.at(2), CellValue(2027y / March / 16));
}

// One format used by 100,000 styles is classified once; a format code far longer than any
// program writes is no date format, whatever it holds.
TEST(ReadXls, ManyStylesAndFormatCodesFarTooLong) {
  // The first code is 10 + 2000 characters long. It begins like a date, so without a limit on the
  // length B2 would be read as one.
  std::string styles = "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd" +
                       std::string(2000, '#') +
                       "\"/><numFmt numFmtId=\"165\" formatCode=\"yyyy\"/>" + "</numFmts><cellXfs>";
  // Fills indexes 0 to 99999 with the long format, so the xf appended after the loop has index
  // 100000. The two cells sit on either side of that border, which also shows that no style is
  // dropped or shifted.
  for (int i = 0; i < 100'000; ++i) styles += "<xf numFmtId=\"164\"/>";
  styles += "<xf numFmtId=\"165\"/></cellXfs>";
  const std::string sheet = row(1, str("A1", "ID")) +
                            row(2, str("A2", "long") + num("B2", "45000", "s=\"99999\"")) +
                            row(3, str("A3", "year") + num("B3", "45000", "s=\"100000\""));
  EXPECT_EQ(body(make_workbook({.sheet_data = sheet, .style_sheet = styles})),
            (FormRow{"ID", std::int64_t{45000}, 2023y / March / 15}));
}

TEST(ReadXls, StopsAtTheAnswer) {
  // Nothing past the first row whose A cell is empty is parsed, nor any shared string past the
  // last one used: broken XML there goes unnoticed.
  const std::string sheet = row(1, str("A1", "ID")) + row(2, num("B2", "1")) + "<row><broken>";
  // Item 0 is whole and item 1 is broken. The sheet uses item 0 alone, so reading must end before
  // the second item closes.
  const std::string shared = "<si><t>used</t></si><si><t>unused</broken>";
  // Row 2 exists but holds no cell, which ends the form just as a missing row does, before the
  // stray closing tag comes up.
  const std::string sheet_using = row(1, num("A1", "0", "t=\"s\"")) + row(2, "") + "</oops>";
  EXPECT_EQ(body(make_workbook(sheet)), FormRow{"ID"});
  EXPECT_EQ(body(make_workbook({.sheet_data = sheet_using, .shared_items = shared})),
            FormRow{"used"});
}

// Follows one path through the package: the root relationships lead to the workbook, its sheet
// "data" has r2, r2 leads to the sheet, and cell A1 leads to item 0 of the shared strings. Each
// step uses a spelling that the others do not.
TEST(ReadXls, PackageVariants) {
  const std::string main_ns = "http://purl.oclc.org/ooxml/spreadsheetml/main";
  const std::string rel_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string strict_types = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  // Strict namespaces, an absolute target, part names in other letter case, a backslash.
  const std::string bytes = test::make_zip(
      {{"_rels/.rels", "<Relationships xmlns=\"" + rel_ns + "\"><Relationship Id=\"r\" Type=\"" +
                           strict_types +
                           "/officeDocument\" Target=\"/XL/Book.xml\"/>"
                           "</Relationships>"},
       {"xl/book.xml", "<x:workbook xmlns:x=\"" + main_ns + "\" xmlns:r=\"" + strict_types +
                           "\"><x:sheets><x:sheet name=\"Other\" r:id=\"r1\"/>"
                           "<x:sheet name=\"data\" r:id=\"r2\"/></x:sheets></x:workbook>"},
       {"xl/_rels/book.xml.rels",
        "<Relationships xmlns=\"" + rel_ns + "\"><Relationship Id=\"r1\" Type=\"" + strict_types +
            "/worksheet\" Target=\"missing.xml\"/><Relationship Id=\"r2\" Type=\"" + strict_types +
            "/worksheet\" Target=\"sheets/../Sheets/two.xml\"/><Relationship Id=\"r3\" Type=\"" +
            strict_types + "/sharedStrings\" Target=\"/xl/strings.xml\"/></Relationships>"},
       {"xl\\sheets\\two.xml", "<worksheet xmlns=\"" + main_ns +
                                   "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                   "</row></sheetData></worksheet>"},
       {"xl/strings.xml", "<sst xmlns=\"" + main_ns + "\"><si><t>strict</t></si></sst>"}});
  EXPECT_EQ(body(bytes), FormRow{"strict"});
}

TEST(ReadXls, RelatedPartsTheZipLacksAreAbsent) {
  // The relationships name a styles and a shared-strings part; the zip holds neither.
  const std::string sheet =
      row(1, str("A1", "ID")) + row(2, str("A2", "n") + num("B2", "45000", "s=\"1\""));
  // No cell refers to a shared string, so the absent part is not needed. Without styles B2 stays
  // the integer 45000, and the lack of either part is no error.
  auto parts = test::workbook_parts({.sheet_data = sheet,
                                     .shared_items = "<si><t>x</t></si>",
                                     .style_sheet = "<cellXfs><xf numFmtId=\"14\"/></cellXfs>"});
  std::erase_if(parts, [](const auto& part) {
    return part.first == "xl/styles.xml" || part.first == "xl/sharedStrings.xml";
  });
  EXPECT_EQ(body(test::make_zip(parts)), (FormRow{"ID", std::int64_t{45000}}));
}

// A compound file (MS-CFB) of 512-byte sectors whose directory, in sector 0, lists a root and
// these streams (at most three); sector 1 is its allocation table.
std::string compound_file(const std::vector<std::string>& streams) {
  // Three blocks of 512 bytes: the header, sector 0 at offset 512 and sector 1 at 1024. The zero
  // fill also supplies the upper bytes of the names and all fields not set below.
  std::string bytes(3 * 512, '\0');
  // Writes the lowest byte first, in keeping with the byte-order mark set at 0x1C.
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  bytes[0x1A] = 0x3E;  // minor version
  bytes[0x1C] = '\xFE';
  bytes[0x1D] = '\xFF';  // little-endian
  bytes[0x1E] = 9;       // 512-byte sectors
  bytes[0x20] = 6;       // 64-byte mini sectors
  put32(0x2C, 1);        // one FAT sector
  put32(0x30, 0);        // the directory starts in sector 0
  // This field and the one at 0x44 would start the chains of the mini allocation table and of
  // further allocation sectors; the end-of-chain mark says that there are none.
  put32(0x3C, 0xFFFFFFFE);
  put32(0x44, 0xFFFFFFFE);
  put32(0x4C, 1);  // the FAT is sector 1
  // The header has room for 109 allocation sectors, from 0x4C to its end at 512. Slot 0 is in use,
  // so the others are marked free; a zero there would point to sector 0.
  for (std::size_t i = 1; i < 109; ++i) put32(0x4C + 4 * i, 0xFFFFFFFF);
  // The number is the entry's object type: 5 for the root storage, 2 for a stream. The root has to
  // come first.
  std::vector<std::pair<std::string, char>> entries{{"Root Entry", 5}};
  for (const std::string& name : streams) entries.push_back({name, 2});
  // An entry takes 128 bytes, so sector 0 holds four: the root and three streams. One more would
  // run into the allocation table at 1024.
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const std::size_t at = 512 + 128 * e;  // sector 0 lies at offset 512
    // Names are UTF-16, so each ASCII character goes to an even offset. The field has 64 bytes,
    // enough for 31 characters and the terminator.
    for (std::size_t i = 0; i < entries[e].first.size(); ++i)
      bytes[at + 2 * i] = entries[e].first[i];
    // The length is in bytes and includes the terminator: "Workbook" gives 2 * (8 + 1) = 18.
    bytes[at + 0x40] = static_cast<char>(2 * (entries[e].first.size() + 1));
    bytes[at + 0x42] = entries[e].second;
  }
  put32(1024, 0xFFFFFFFE);      // the directory's chain ends in sector 0
  put32(1024 + 4, 0xFFFFFFFD);  // sector 1 is the FAT
  return bytes;
}

// Each input breaks at a different stage: the archive itself, the package around the workbook, the
// shared strings, a cell's value and the XML of the sheet. The whole cause is compared, so a
// change to the wording has to be made here as well.
TEST(ReadXls, DamagedWorkbooksFailWithTheCause) {
  const std::string good = make_workbook(row(1, str("A1", "ID")));
  struct Case {
    std::string bytes;
    std::string_view cause;
  };
  // The byte strings with zeros in them carry explicit lengths, since a plain literal would end at
  // its first zero; the 14 letters of EncryptionInfo take 28 bytes. A compound file counts as
  // encrypted when its directory lists the encryption streams, so the name elsewhere in the bytes
  // changes nothing. Half of a good workbook fails because a zip keeps its central directory at
  // the end.
  const Case cases[] = {
      {"", "not a zip archive (the file is empty)"},
      {"plain text, not a workbook", "not a zip archive"},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
       "not a zip archive (an OLE compound file, perhaps a legacy .xls workbook)"},
      {compound_file({"EncryptionInfo", "EncryptedPackage"}),
       "password-protected (an encrypted workbook, not a zip archive)"},
      // The words alone, outside the directory (as a cell of a legacy workbook may hold them).
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\0') +
           std::string("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28),
       "not a zip archive (an OLE compound file, perhaps a legacy .xls workbook)"},
      {compound_file({"Workbook"}),
       "not a zip archive (an OLE compound file, perhaps a legacy .xls workbook)"},
      {good.substr(0, good.size() / 2), "not a zip archive"},
      {test::make_zip({{"mimetype", "x"}}), "not a workbook (no part _rels/.rels)"},
      {test::make_zip({{"content.xml", "<x/>"}}),
       "not a workbook (an OpenDocument spreadsheet under a workbook name)"},
      {make_workbook(row(1, num("A1", "3", "t=\"s\""))),
       "shared string 3 out of range (0 strings)"},
      {make_workbook(row(1, num("A1", "x"))), "sheet \"data\" cell A1: bad number \"x\""},
      {make_workbook("<row><c r=\"A1\"><v>1</c></row>"),
       "part xl/worksheets/sheet1.xml line 1: mismatched tag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    EXPECT_EQ(error_of(c.bytes), c.cause);
  }
}

// The package names its workbook but does not hold it. Unlike absent styles or shared strings,
// this part is required, and the cause gives its resolved name.
TEST(ReadXls, MissingPartsFailWithTheirNames) {
  const std::string rel_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string bytes =
      test::make_zip({{"_rels/.rels", "<Relationships xmlns=\"" + rel_ns +
                                          "\"><Relationship Id=\"r\" Type=\"x/officeDocument\" "
                                          "Target=\"xl/workbook.xml\"/></Relationships>"}});
  EXPECT_EQ(error_of(bytes), "no such part xl/workbook.xml");
}

TEST(ReadXls, EntityDeclarationsAreRefused) {
  // &b; would expand to just 30 characters. The refusal therefore comes from the declarations
  // themselves and not from the size of the expansion.
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>";
  const std::string rel_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string bytes = test::make_zip(
      {{"_rels/.rels", bomb + "<Relationships xmlns=\"" + rel_ns + "\">&b;</Relationships>"}});
  EXPECT_EQ(error_of(bytes), "part _rels/.rels line 1: XML entity declarations are not allowed");
}

}  // namespace
}  // namespace zorva
