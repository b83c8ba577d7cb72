#include "platform/xlsx/workbook_xml.h"

#include <gtest/gtest.h>

#include <string>

namespace zorva::platform {
namespace {

TEST(WorkbookXml, ColumnLetters) {
  const struct {
    std::uint32_t column;
    const char* letters;
  } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {16'383, "XFD"}};
  for (const auto& c : cases) EXPECT_EQ(column_letters(c.column), c.letters) << c.column;
}

// A text as markup never: XML's own characters escaped; Excel's escapes in it escaped, so that
// Excel shows them as written; what XML cannot hold as Excel's escape of it; a text past the
// cell's limit cut at a character's end, counting UTF-16 units as Excel does.
TEST(WorkbookXml, ATextIsEscapedAndCutAsExcelCountsIt) {
  const struct {
    std::string text;
    std::size_t most;
    std::string_view xml;
    std::size_t shown;
    bool cut;
  } cases[] = {
      {"plain", 10, "plain", 5, false},
      {"plain", 5, "plain", 5, false},
      {"plain", 4, "plai", 4, true},
      {"<b>&amp;</b>", 20, "&lt;b&gt;&amp;amp;&lt;/b&gt;", 12, false},
      {"=1+2", 20, "=1+2", 4, false},
      {"_x0041_", 20, "_x005F_x0041_", 7, false},
      {"_x00G1_ and _x41_", 30, "_x00G1_ and _x41_", 17, false},  // no escapes of Excel's
      {"_X0041_", 20, "_X0041_", 7, false},  // nor one a reader of workbooks decodes
      {"a_x0041_", 7, "a", 1, true},         // its escape would pass the limit
      {"žluť", 3, "žlu", 3, true},
      {"\xF0\x9F\x98\x80x", 2, "\xF0\x9F\x98\x80", 1, true},  // a character of two units
      {"\xF0\x9F\x98\x80x", 1, "", 0, true},
      {std::string("a\x01") + "b\tc\r\n", 100, "a_x0001_b\tc_x000D_\n", 7, false},
      {std::string("a\0b", 3), 100, "a_x0000_b", 3, false},  // a nul, which a C string ends at
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", 100, "_xFFFE__xFFFF_\xEF\xBF\xBD", 3, false},
      // "_x005c" then a character written as an escape, whose "_" would close it as one.
      {"_x005c\r_x005c\n", 100, "_x005F_x005c_x000D__x005c\n", 14, false},
  };
  for (const auto& c : cases) {
    std::string out;
    const CellShown shown = append_cell_text(out, c.text, c.most);
    EXPECT_EQ(out, c.xml) << c.text << " " << c.most;
    EXPECT_EQ(shown.characters, c.shown) << c.text << " " << c.most;
    EXPECT_EQ(shown.cut, c.cut) << c.text << " " << c.most;
  }
}

// Each kind as its cell: a number in the shortest form that gives its double back (a whole one
// of 12 digits or more in the style that shows it whole), a date in its style, a text kept whole
// with its spaces at either end; a blank cell is none.
TEST(WorkbookXml, EachKindAsItsCell) {
  using Kind = TypedCell::Kind;
  const struct {
    TypedCell cell;
    std::string_view text;
    std::string_view xml;
    std::size_t shown;
  } cases[] = {
      {{Kind::blank, 0}, "", "", 0},
      {{Kind::number, 72.5}, "72.5", "<c r=\"B7\"><v>72.5</v></c>", 4},
      {{Kind::number, 0.1}, "0.1", "<c r=\"B7\"><v>0.1</v></c>", 3},
      {{Kind::number, 1e-05}, "1e-05", "<c r=\"B7\"><v>1e-05</v></c>", 5},
      // A whole number that General would show as 1.23457E+11, shown whole.
      {{Kind::number, 123456789012.0},
       "123456789012",
       "<c r=\"B7\" s=\"4\"><v>123456789012</v></c>",
       12},
      {{Kind::number, 12345678901.0}, "12345678901", "<c r=\"B7\"><v>12345678901</v></c>", 11},
      {{Kind::number, 123456789012.5},
       "123456789012.5",
       "<c r=\"B7\"><v>123456789012.5</v></c>",
       14},
      {{Kind::date, 45000}, "2023-03-15", "<c r=\"B7\" s=\"1\"><v>45000</v></c>", 10},
      {{Kind::date_time, 45000.75},
       "2023-03-15 18:00:00",
       "<c r=\"B7\" s=\"2\"><v>45000.75</v></c>",
       19},
      {{Kind::time, 0.5}, "12:00:00", "<c r=\"B7\" s=\"3\"><v>0.5</v></c>", 8},
      {{Kind::text, 0}, "000123", "<c r=\"B7\" t=\"inlineStr\"><is><t>000123</t></is></c>", 6},
      {{Kind::text, 0},
       " a ",
       "<c r=\"B7\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a </t></is></c>",
       3},
  };
  for (const auto& c : cases) {
    std::string out;
    const CellShown shown = append_cell(out, "B7", c.cell, c.text, 32'767);
    EXPECT_EQ(out, c.xml) << c.text;
    EXPECT_EQ(shown.characters, c.shown) << c.text;
  }
}

// A sheet's extent, filter and columns' widths (as Excel stores them for Calibri 11), and the
// workbook's names of its filters, each sheet's name quoted.
TEST(WorkbookXml, ASheetsHeadAndTailTellItsShape) {
  const SheetShape shape{4, 7, true, {10, 10, 34}};
  const std::string head = sheet_head(shape);
  EXPECT_NE(head.find("<dimension ref=\"A1:G4\"/>"), std::string::npos);
  EXPECT_NE(head.find("tabSelected=\"1\""), std::string::npos);
  EXPECT_NE(head.find("<cols><col min=\"1\" max=\"2\" width=\"10.7109375\" customWidth=\"1\"/>"
                      "<col min=\"3\" max=\"3\" width=\"34.7109375\" customWidth=\"1\"/></cols>"),
            std::string::npos);
  EXPECT_TRUE(head.ends_with("<sheetData>"));
  EXPECT_TRUE(sheet_tail(shape).starts_with("</sheetData><autoFilter ref=\"A1:G4\"/>"));
  const SheetShape empty{0, 0, false, {}};
  EXPECT_EQ(sheet_head(empty).find("<cols>"), std::string::npos);
  EXPECT_EQ(sheet_tail(empty).find("autoFilter"), std::string::npos);
  const std::string book = workbook_part({"01", "Jan's"}, {shape, {1, 1, false, {}}});
  EXPECT_NE(book.find("localSheetId=\"0\" hidden=\"1\">'01'!$A$1:$G$4<"), std::string::npos);
  EXPECT_NE(book.find("localSheetId=\"1\" hidden=\"1\">'Jan''s'!$A$1:$A$1<"), std::string::npos);
}

}  // namespace
}  // namespace zorva::platform
