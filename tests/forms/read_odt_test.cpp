/*
 * Checks how read_odt_bytes turns an OpenDocument spreadsheet, built in memory, into a row of
 * labels or a row of values. The builders nest: cells go into row, rows into table, and data_table
 * packs one table named "data" into a whole file. The helpers header and body then read those
 * bytes for the labels of column A or for the values of columns B and C, while error_of gives the
 * cause of a failed read. The cases cover which rows count, how values are typed, which table is
 * taken, encodings, namespaces, huge repeats and damage.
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
using test::make_opendocument;

// The text and the attributes go into the XML unescaped, so a caller must pass them ready for XML.
// Extra attributes get a space in front; without them the element stays as it is.
std::string text_cell(std::string_view text, std::string_view attrs = {}) {
  return "<table:table-cell office:value-type=\"string\"" +
         (attrs.empty() ? std::string() : " " + std::string(attrs)) + "><text:p>" +
         std::string(text) + "</text:p></table:table-cell>";
}
// The paragraph says "shown", unlike the value attribute, so a reader that took the displayed text
// for the number would fail the comparison.
std::string float_cell(std::string_view value, std::string_view attrs = {}) {
  return "<table:table-cell office:value-type=\"float\" office:value=\"" + std::string(value) +
         "\"" + (attrs.empty() ? std::string() : " " + std::string(attrs)) +
         "><text:p>shown</text:p></table:table-cell>";
}
// The general form, for cells whose type or content the other two builders cannot express. The
// inner text is markup and may hold whole elements; empty attributes still give a well-formed tag.
std::string cell(std::string_view attrs, std::string_view inner = {}) {
  return "<table:table-cell " + std::string(attrs) + ">" + std::string(inner) +
         "</table:table-cell>";
}
// Neither type nor content: it takes up a column but holds no value.
const std::string blank = "<table:table-cell/>";
// The attributes mostly serve to repeat a row, as in table:number-rows-repeated="3".
std::string row(std::string_view cells, std::string_view attrs = {}) {
  return "<table:table-row" + (attrs.empty() ? std::string() : " " + std::string(attrs)) + ">" +
         std::string(cells) + "</table:table-row>";
}
std::string table(std::string_view name, std::string_view rows) {
  return "<table:table table:name=\"" + std::string(name) + "\">" + std::string(rows) +
         "</table:table>";
}
// The name is spelled in lower case because the reader matches it exactly: a table "Data" is
// passed over.
std::string data_table(std::string_view rows) {
  return make_opendocument(table("data", rows));
}

// The cause a body read fails with, or "no error".
std::string error_of(const std::string& bytes) {
  // Only an Error becomes a text here; another exception escapes and fails the test. A file
  // without a table "data" gives an empty optional, not an Error, and so counts as "no error" too.
  return test::result_or_cause([&] {
    read_odt_bytes(bytes, ReadType::body);
    return std::string("no error");
  });
}

// value() throws when the file has no table "data", so a missing table fails the test instead of
// passing for an empty row.
FormRow body(const std::string& bytes) {
  return read_odt_bytes(bytes, ReadType::body).value();
}
FormRow header(const std::string& bytes) {
  return read_odt_bytes(bytes, ReadType::header).value();
}

// The first row gives a label and a value like the others. Column C is joined to B with " - ", and
// a boolean counts as 1 or 0, so true beside "daily" reads "1 - daily". The row without cells adds
// no entry to either result, while "Remark", which has a label but no value, adds an empty value
// that keeps labels and values aligned.
TEST(ReadOdt, EveryRowCountsAndTheFirstIsNotSpecial) {
  const std::string bytes = data_table(
      row(text_cell("ID") + text_cell("F-17")) + row(text_cell("Age") + float_cell("42")) +
      row(text_cell("Smoker") +
          cell("office:value-type=\"boolean\" office:boolean-value=\"true\"") +
          text_cell("daily")) +
      row("") + row(text_cell("Remark")));
  EXPECT_EQ(header(bytes), (FormRow{"ID", "Age", "Smoker", "Remark"}));
  EXPECT_EQ(body(bytes), (FormRow{"F-17", std::int64_t{42}, "1 - daily", {}}));
}

TEST(ReadOdt, WhereRowsEnd) {
  // The same rows are read in both ways, and the two expected results have one entry for each row
  // that counts.
  struct Case {
    std::string_view name;
    std::string rows;
    FormRow header;
    FormRow body;
  };
  // An expected {{}} is one empty value, and {} is no entry at all. Columns are counted by
  // position: "v" repeated 5 times fills B to F, but only B and C are read, giving "v - v". The
  // covered cell under the span of "M" takes column B, so "n" lands in C and the body reads "None
  // - n"; without counting it, "n" would stand alone in B.
  const Case cases[] = {
      {"blank cells at the end are not counted",
       row(text_cell("L") + float_cell("5") + blank + blank),
       {"L"},
       {std::int64_t{5}}},
      {"a blank cell before a note is empty",
       row(text_cell("L") + blank + text_cell("x")),
       {"L"},
       {"None - x"}},
      {"a row of blank cells is a row without cells",
       row(blank + blank + blank) + row(text_cell("L")),
       {"L"},
       {{}}},
      {"a blank label before a value is empty",
       row(blank + float_cell("1")),
       {{}},
       {std::int64_t{1}}},
      {"repeated columns fill B and C",
       row(text_cell("L") + text_cell("v", "table:number-columns-repeated=\"5\"")),
       {"L"},
       {"v - v"}},
      {"repeated rows repeat their values",
       row(text_cell("L") + float_cell("2"), "table:number-rows-repeated=\"3\""),
       {"L", "L", "L"},
       {std::int64_t{2}, std::int64_t{2}, std::int64_t{2}}},
      {"covered cells count as cells",
       row(cell("table:number-columns-spanned=\"2\" office:value-type=\"string\"",
                "<text:p>M</text:p>") +
           "<table:covered-table-cell/>" + text_cell("n")),
       {"M"},
       {"None - n"}},
      {"columns after C are not looked at",
       row(text_cell("L") + float_cell("1") + blank + text_cell("D")),
       {"L"},
       {std::int64_t{1}}},
      {"rows in groups are read in document order",
       "<table:table-header-rows>" + row(text_cell("H")) + "</table:table-header-rows>" +
           "<table:table-row-group>" + row(text_cell("G") + float_cell("1")) +
           "</table:table-row-group>",
       {"H", "G"},
       {{}, std::int64_t{1}}},
      {"a cell holding only shapes is blank (Excel writes shapes anchored in cells so)",
       row(text_cell("L") + float_cell("1")) +
           row(cell("table:style-name=\"ce1\"",
                    "<draw:frame draw:z-index=\"0\"><draw:text-box><text:p/></draw:text-box>"
                    "</draw:frame><draw:custom-shape><text:p/><text:p/></draw:custom-shape>")),
       {"L"},
       {std::int64_t{1}}},
      {"a sheet without rows", "", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(header(data_table(c.rows)), c.header);
    EXPECT_EQ(body(data_table(c.rows)), c.body);
  }
}

TEST(ReadOdt, ValueTypes) {
  // One label and one kind of value in each row, so that a label names the entry to look for. The
  // labels also make the rows with uncalculated values count, where the body must still hold an
  // empty entry.
  const std::string rows =
      row(text_cell("real") + float_cell("72.5")) + row(text_cell("int") + float_cell("-3")) +
      row(text_cell("pct") + cell("office:value-type=\"percentage\" office:value=\"0.125\"")) +
      row(text_cell("money") +
          cell("office:value-type=\"currency\" office:currency=\"CZK\" office:value=\"1250\"")) +
      row(text_cell("date") + cell("office:value-type=\"date\" office:date-value=\"2023-03-15\"")) +
      row(text_cell("stamp") +
          cell("office:value-type=\"date\" office:date-value=\"2023-03-15T10:20:30.1234567\"")) +
      row(text_cell("time") +
          cell("office:value-type=\"time\" office:time-value=\"PT10H30M00S\"")) +
      row(text_cell("long") +
          cell("office:value-type=\"time\" office:time-value=\"PT30H15M00S\"")) +
      row(text_cell("neg") + cell("office:value-type=\"time\" office:time-value=\"-PT1H\"")) +
      row(text_cell("false") +
          cell("office:value-type=\"boolean\" office:boolean-value=\"false\"")) +
      row(text_cell("error") + cell("office:value-type=\"string\" office:string-value=\"\"",
                                    "<text:p>#DIV/0!</text:p>")) +
      row(text_cell("string-value") +
          cell("office:value-type=\"string\" office:string-value=\"sv\"")) +
      row(text_cell("empty string") + cell("office:value-type=\"string\"")) +
      row(text_cell("untyped") + cell("", "<text:p>plain</text:p>")) +
      row(text_cell("spaces") +
          cell("office:value-type=\"string\"",
               "<text:p>a<text:s/>b<text:s text:c=\"3\"/>c<text:tab/>d<text:line-break/>e</text:p>"
               "<text:p><text:span text:style-name=\"T1\">f</text:span> "
               "<text:a xlink:href=\"x\" "
               "xmlns:xlink=\"http://www.w3.org/1999/xlink\">g</text:a></text:p>"
               "<office:annotation><text:p>comment</text:p></office:annotation>")) +
      row(text_cell("shapes") +
          cell("office:value-type=\"string\"",
               "<draw:custom-shape><text:p>word</text:p></draw:custom-shape><text:p>own"
               "<draw:frame><draw:text-box><text:p>framed</text:p></draw:text-box></draw:frame>"
               "</text:p><draw:frame><draw:image><text:p>image</text:p></draw:image></draw:frame>"
               "<text:p>second</text:p>")) +
      // Formulas never calculated: a type without its value (StarOffice writes such cells).
      row(text_cell("uncalculated") +
          cell("office:value-type=\"float\" table:formula=\"of:=[.A1]*2\"") +
          cell("office:value-type=\"date\"")) +
      row(text_cell("uncalculated rest") +
          cell("office:value-type=\"percentage\"", "<text:p>shown</text:p>") +
          cell("office:value-type=\"boolean\"")) +
      row(text_cell("uncalculated time") + cell("office:value-type=\"time\"")) +
      row(text_cell("untyped shape") +
          cell("", "<draw:custom-shape><text:p>word</text:p></draw:custom-shape>") +
          text_cell("note"));
  // Entries follow the order of the rows. A whole number becomes an integer whatever its numeric
  // type, so the currency 1250 is no real. The seventh digit of the seconds is cut off, not
  // rounded: .1234567 gives 123456us. PT10H30M00S fits in a day and is a time of day; 30 hours and
  // minus one hour are durations. An empty string-value gives way to the paragraph, hence
  // "#DIV/0!". Paragraphs are joined by a line feed, and text inside shapes and annotations is
  // left out.
  const FormRow expected{72.5,
                         std::int64_t{-3},
                         0.125,
                         std::int64_t{1250},
                         2023y / March / 15,
                         DateTime(sys_days(2023y / March / 15)) + 10h + 20min + 30s + 123456us,
                         TimeOfDay{10h + 30min},
                         Duration{30h + 15min},
                         Duration{-1h},
                         std::int64_t{0},
                         "#DIV/0!",
                         "sv",
                         "",
                         "plain",
                         "a b   c\td\ne\nf g",
                         "own\nsecond",
                         {},
                         {},
                         {},
                         "None - note"};
  EXPECT_EQ(body(data_table(rows)), expected);
}

TEST(ReadOdt, TablesBeforeDataAreSkippedAndLaterOnesNotRead) {
  // Both earlier tables must be passed over, "Data" because case matters. The last one holds an
  // element that is not closed: parsing on past the end of "data" would fail, so the result also
  // shows that parsing stops there.
  const std::string bytes =
      make_opendocument(table("Other", row(text_cell("not this") + float_cell("1"))) +
                        table("Data", row(text_cell("nor this"))) +
                        table("data", row(text_cell("L") + float_cell("9"))) +
                        "<table:table table:name=\"after\"><broken>");
  EXPECT_EQ(body(bytes), FormRow{std::int64_t{9}});
  // Having no table of that name is no failure: the result is an empty optional.
  EXPECT_EQ(read_odt_bytes(make_opendocument(table("Data", row(text_cell("x")))), ReadType::body),
            std::nullopt);
  // What a skipped table holds stays in it: an empty table, tables nested in it, the table
  // namespace bound anew inside it (for that scope only), a table named "data" inside it.
  const std::string skipped =
      "<table:table table:name=\"empty\"/>"
      "<table:table table:name=\"form\" "
      "xmlns:x=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\">" +
      row(cell("office:value-type=\"string\"",
               "<table:table table:name=\"data\">" + row(text_cell("nested")) + "</table:table>")) +
      "<table:table-row xmlns:table=\"urn:example:other\"><table:table table:name=\"data\"/>"
      "</table:table-row><x:table x:name=\"inner\"><x:table-row/></x:table></table:table>";
  // Ending the skip at the wrong closing tag, or taking an inner "data" for the real one, would
  // give another row than 9. The inner x:table is a true table under another prefix and counts
  // towards the nesting, while the table:table in the rebound row belongs to a foreign namespace
  // and does not.
  EXPECT_EQ(body(make_opendocument(skipped + table("data", row(text_cell("L") + float_cell("9"))))),
            FormRow{std::int64_t{9}});
}

// A content.xml saved as ISO-8859-1: after a table scanned past (over a kilobyte), the parser
// started anew still reads Latin-1. "\xc3\xa9" is two letters there, not UTF-8's é.
TEST(ReadOdt, DeclaredEncodingHoldsAfterASkippedTable) {
  std::string long_rows;
  // A lone byte E9 is é in Latin-1 but malformed in UTF-8, so these rows and the label after them
  // depend on the declared encoding.
  for (int i = 0; i < 100; ++i) long_rows += row(text_cell("skipped \xe9"));
  const std::string content =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
      test::opendocument_content(table("Other", long_rows) +
                                 table("data", row(text_cell("V\xe9k") + text_cell("\xc3\xa9"))));
  const std::string bytes = test::make_zip({{"content.xml", content}});
  // Results are UTF-8 whatever the file declares: the one byte E9 comes out as C3 A9.
  EXPECT_EQ(header(bytes), FormRow{"V\xc3\xa9k"});
  // C3 A9 is valid in both encodings, so only the result tells which one was used. Read as
  // Latin-1, each byte is a letter of its own and becomes two bytes: C3 gives C3 83, and A9 gives
  // C2 A9.
  EXPECT_EQ(body(bytes), FormRow{"\xc3\x83\xc2\xa9"});
}

// Expanding the repeats cell by cell would mean 16384 x 1048575 cells, about 17 billion, for rows
// that hold nothing.
TEST(ReadOdt, HugeRepeatsCostOnlyTheirValues) {
  // As LibreOffice writes the end of a sheet: a million empty rows of 16384 empty columns.
  const std::string bytes =
      data_table(row(text_cell("L") + float_cell("1")) +
                 row("<table:table-cell table:number-columns-repeated=\"16384\"/>",
                     "table:number-rows-repeated=\"1048575\"") +
                 row(text_cell("past the last row")));
  // The labelled row and the 1048575 empty ones fill the sheet's 1048576 rows, so the last row
  // would be number 1048577 and is dropped. The empty rows add no labels.
  EXPECT_EQ(header(bytes), FormRow{"L"});
  // A value repeated across every column of every row: one value per row of the sheet.
  const FormRow all =
      header(data_table(row(text_cell("v", "table:number-columns-repeated=\"1000000000\""),
                            "table:number-rows-repeated=\"1000000000\"")));
  // The billion rows asked for are cut to the sheet's limit of 1048576. The repeated columns add
  // nothing, since a header takes column A alone.
  EXPECT_EQ(all.size(), 1048576u);
  EXPECT_EQ(all.back(), CellValue("v"));
}

// Names are namespaces, not prefixes: other prefixes, the default namespace, and a prefix bound
// anew inside the document read the same.
TEST(ReadOdt, NamespacesWhateverThePrefixes) {
  // Wraps tables in a document whose office elements use the prefix o. The declarations must bind
  // that prefix, or the root element itself has no namespace.
  const auto content = [](std::string_view declarations, std::string_view tables) {
    return test::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                           {"content.xml", "<o:document-content " + std::string(declarations) +
                                               "><o:body><o:spreadsheet>" + std::string(tables) +
                                               "</o:spreadsheet></o:body></o:document-content>"}});
  };
  const std::string office = "xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"";
  const std::string table_uri = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
  const std::string text_uri = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
  // The same shape as an ordinary table, with t for the table names and x for the text names.
  const std::string other_prefixes =
      "<t:table t:name=\"data\"><t:table-row><t:table-cell o:value-type=\"string\"><x:p>ID</x:p>"
      "</t:table-cell></t:table-row><t:table-row><t:table-cell o:value-type=\"string\"><x:p>L</x:p>"
      "</t:table-cell><t:table-cell o:value-type=\"float\" o:value=\"7\"/></t:table-row>"
      "</t:table>";
  const std::string declared =
      office + " xmlns:t=\"" + table_uri + "\" xmlns:x=\"" + text_uri + "\"";
  EXPECT_EQ(read_odt_bytes(content(declared, other_prefixes), ReadType::header),
            (FormRow{"ID", "L"}));
  // The first row has a label and no value, so its entry is empty and 7 stays second, beside "L".
  EXPECT_EQ(read_odt_bytes(content(declared, other_prefixes), ReadType::body),
            (FormRow{{}, std::int64_t{7}}));
  // The table namespace as the default one, declared on the table; "table" itself bound anew
  // to another namespace inside a row: that row's cells are no table cells.
  const std::string rebound =
      "<table xmlns=\"" + table_uri + "\" xmlns:t=\"" + table_uri +
      "\" t:name=\"data\" xmlns:x=\"" + text_uri +
      "\"><table-row><table-cell o:value-type=\"string\"><x:p>ID</x:p></table-cell></table-row>"
      "<table-row xmlns:table=\"urn:example:other\"><table:table-cell o:value-type=\"string\">"
      "<x:p>not a cell</x:p></table:table-cell><table-cell o:value-type=\"string\"><x:p>L</x:p>"
      "</table-cell></table-row></table>";
  // If the cell with the rebound prefix were counted, it would take column A of the second row and
  // the label would be "not a cell". The name is written t:name because a default namespace does
  // not apply to attributes.
  EXPECT_EQ(read_odt_bytes(content(office, rebound), ReadType::header), (FormRow{"ID", "L"}));
  // The default namespace bound anew on a cell, after the outer one and other prefixes were
  // read: the paragraph under it is a text paragraph.
  const std::string default_rebound = test::make_zip(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
       {"content.xml",
        "<document-content xmlns=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"><body><spreadsheet>"
        "<t:table xmlns:t=\"" +
            table_uri + "\" t:name=\"data\" xmlns:x=\"" + text_uri +
            "\"><t:table-row><t:table-cell o:value-type=\"string\"><x:p>ID</x:p></t:table-cell>"
            "</t:table-row><t:table-row><t:table-cell o:value-type=\"string\" xmlns=\"" +
            text_uri +
            "\"><p>M</p></t:table-cell></t:table-row></t:table></spreadsheet></body>"
            "</document-content>"}});
  // The cell binds the default namespace to the text names, so its unprefixed p is a paragraph and
  // gives "M". Its value type still resolves through the prefix o.
  EXPECT_EQ(read_odt_bytes(default_rebound, ReadType::header), (FormRow{"ID", "M"}));
  // Unprefixed attributes have no namespace: name="data" is not table:name.
  EXPECT_EQ(
      read_odt_bytes(content(office, "<t:table xmlns:t=\"" + table_uri + "\" name=\"data\"/>"),
                     ReadType::header),
      std::nullopt);
}

TEST(ReadOdt, DamagedDocumentsFailWithTheCause) {
  EXPECT_EQ(error_of("not a zip"), "not a zip archive");
  EXPECT_EQ(error_of(test::make_zip({{"mimetype", "x"}})),
            "not an OpenDocument spreadsheet (no part content.xml)");
  // A workbook has no content.xml either, but it gets a cause of its own that points to the wrong
  // file name.
  EXPECT_EQ(error_of(test::make_workbook("")),
            "not an OpenDocument spreadsheet (a workbook under an .ods name)");
  EXPECT_EQ(error_of(data_table(
                row("<table:table-cell office:value-type=\"float\" office:value=\"x\"/>"))),
            "table \"data\" cell A1: bad number \"x\"");
  // Skipped rows still count in the cell's address: row 1, two empty repeats as rows 2 and 3, then
  // row 4, where the bad value is in the third column, so C4. A value attribute that is present
  // but empty is a bad number, whereas a missing one leaves the cell empty.
  EXPECT_EQ(error_of(data_table(row(text_cell("L")) + row("", "table:number-rows-repeated=\"2\"") +
                                row(text_cell("M") + blank +
                                    cell("office:value-type=\"float\" office:value=\"\"")))),
            "table \"data\" cell C4: bad number \"\"");
  // The manifest marks content.xml as encrypted. Its bytes are no XML, so the manifest must be
  // consulted before a parse error is reported, or the cause would name broken XML instead of the
  // password.
  EXPECT_EQ(error_of(test::make_zip(
                {{"content.xml", "binary \x01\x02 garbage"},
                 {"META-INF/manifest.xml",
                  "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:"
                  "manifest:1.0\"><manifest:file-entry manifest:full-path=\"content.xml\">"
                  "<manifest:encryption-data/></manifest:file-entry></manifest:manifest>"}})),
            "password-protected (an encrypted OpenDocument file)");
}

}  // namespace
}  // namespace zorva
