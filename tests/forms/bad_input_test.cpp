// Broken and hostile files: each one is read correctly or refused with its exact cause.
#include <gtest/gtest.h>

#include "forms/form_rows.h"
#include "forms/read_file.h"
#include "platform/error.h"
#include "support/package_builder.h"
#include "support/temp_tree.h"
#include "support/zip_builder.h"

namespace zorva {
namespace {

using test::RawMember;

const std::string main_ns(test::main_ns);

using test::sheet_xml;
const std::string row_a1(test::row_a1);
const std::vector<RawMember> form_parts = test::stored_parts({.sheet_data = row_a1});

std::string outcome(const std::string& bytes, bool opendocument = false) {
  return test::result_or_cause([&] {
    const auto row = opendocument ? read_odt_bytes(bytes, ReadType::body)
                                  : read_xls_bytes(bytes, ReadType::body);
    if (!row) return std::string("none");
    std::string shown = "row:";
    for (const CellValue& value : *row) {
      shown += ' ';
      append_cell_text(shown, value);
    }
    return shown;
  });
}

TEST(BadInput, WorkbookTable) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string outcome;
  };
  const std::string form = test::read_bytes(test::test_data() / "libreoffice" / "form.xlsx");
  const std::string legacy = test::read_bytes(test::test_data() / ".." / ".." / "examples" /
                                              "forms" / "01-formular-indikacni-dotaznik-stary.xls");
  std::vector<Case> cases;
  cases.push_back({"zero bytes", "", "not a zip archive (the file is empty)"});
  cases.push_back({"text", "Jméno;Věk\nJana;42\n", "not a zip archive"});
  cases.push_back(
      {"PDF", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n", "not a zip archive"});
  cases.push_back({"legacy .xls", legacy,
                   "not a zip archive (an OLE compound file, perhaps a legacy .xls workbook)"});
  {
    // The words of an encrypted package's stream name in a cell of a legacy workbook (its
    // strings are stored UTF-16LE): the directory tells.
    std::string words;
    for (char ch : std::string_view("EncryptionInfo")) words += {ch, '\0'};
    cases.push_back({"legacy .xls holding the text EncryptionInfo", legacy + words,
                     "not a zip archive (an OLE compound file, perhaps a legacy .xls workbook)"});
  }
  cases.push_back({"truncated", form.substr(0, form.size() * 3 / 5), "not a zip archive"});
  {
    // The central directory says each member starts 7 bytes later than it does.
    std::string lying = test::make_raw_zip(form_parts);
    for (std::size_t at = lying.find("PK\x01\x02"); at != std::string::npos;
         at = lying.find("PK\x01\x02", at + 4))
      lying[at + 42] = static_cast<char>(lying[at + 42] + 7);
    cases.push_back(
        {"central directory lies", lying,
         "damaged zip archive (part _rels/.rels is not where the central directory puts it)"});
  }
  {
    // Other readers go by the local header and see a package without the sheet.
    auto parts = form_parts;
    test::part_named(parts, "xl/worksheets/sheet1.xml").local_name = "xl/worksheets/sheet9.xml";
    cases.push_back(
        {"a local header names another part", test::make_raw_zip(parts),
         "damaged zip archive (a local header names another part than the central directory)"});
  }
  {
    auto parts = form_parts;
    std::erase_if(parts, [](const RawMember& m) { return m.name == "xl/worksheets/sheet1.xml"; });
    cases.push_back(
        {"missing sheet part", test::make_raw_zip(parts), "no such part xl/worksheets/sheet1.xml"});
  }
  {
    auto parts = form_parts;
    test::part_named(parts, "_rels/.rels").crc = 0x12345678;
    cases.push_back(
        {"bad CRC", test::make_raw_zip(parts), "part _rels/.rels is damaged (CRC error)"});
  }
  {
    // One digit changed after the CRC was written, in a part whose reading stops early (the
    // form ends at row 3, the workbook part after its sheets, the shared strings after the
    // first, the styles after the cell formats): each part is read to its end, and refused.
    const std::string sheet =
        row_a1 +
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" s=\"1\"><v>42</v></c></row>"
        "<row r=\"4\"><c r=\"A4\"><v>1</v></c></row>";
    const test::WorkbookContent content = {
        .sheet_data = sheet,
        .shared_items = "<si><t>Age</t></si><si><t>rest 42</t></si>",
        .style_sheet =
            "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"1\"/></cellXfs>"
            "<cellStyles><cellStyle name=\"x42\"/></cellStyles>",
        .workbook_pr = "<workbookPr date1904=\"0\"/>"};
    for (const char* name :
         {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml", "xl/styles.xml"}) {
      auto parts = test::stored_parts(content);
      RawMember& part = test::part_named(parts, name);
      if (part.data.find("42") == std::string::npos) part.data += "<!-- 42 -->";
      part.crc = test::crc32_of(part.data);
      part.data.replace(part.data.find("42"), 2, "47");
      cases.push_back({name, test::make_raw_zip(parts),
                       "part " + std::string(name) + " is damaged (CRC error)"});
    }
    cases.push_back(
        {"the same form undamaged", test::make_raw_zip(test::stored_parts(content)), "row: ID 42"});
  }
  {
    // Damage that also breaks the XML, or a value, is named for what it is.
    const std::string sheet =
        row_a1 + "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>42</v></c></row>";
    for (const auto& [from, to] : {std::pair{"<row", "<r\x01w"}, std::pair{"<v>42", "<v>4x"}}) {
      auto parts = test::stored_parts({.sheet_data = sheet});
      RawMember& part = test::part_named(parts, "xl/worksheets/sheet1.xml");
      part.crc = test::crc32_of(part.data);
      part.data.replace(part.data.rfind(from), std::string_view(from).size(), to);
      cases.push_back({std::string("damage that reads as ") + to, test::make_raw_zip(parts),
                       "part xl/worksheets/sheet1.xml is damaged (CRC error)"});
    }
    auto parts = test::stored_parts({.sheet_data = sheet, .shared_items = "<si><t>Age</t></si>"});
    RawMember& part = test::part_named(parts, "xl/sharedStrings.xml");
    part.crc = test::crc32_of(part.data);
    part.data.replace(part.data.find("<si>"), 4, "<s!>");
    test::part_named(parts, "xl/worksheets/sheet1.xml").data =
        sheet_xml(row_a1 + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>");
    cases.push_back({"damage in the shared strings", test::make_raw_zip(parts),
                     "part xl/sharedStrings.xml is damaged (CRC error)"});
  }
  {
    auto parts = form_parts;
    test::part_named(parts, "xl/workbook.xml").method = 6;  // imploded
    cases.push_back({"unsupported compression", test::make_raw_zip(parts),
                     "part xl/workbook.xml cannot be read (Compression method not supported)"});
  }
  for (const char* second : {"xl/workbook.xml", "XL/Workbook.xml"}) {
    // Readers differ on which of the two they take: the package is ambiguous.
    auto parts = form_parts;
    RawMember again = test::part_named(parts, "xl/workbook.xml");
    again.name = second;
    parts.push_back(again);
    cases.push_back({"two parts of one name", test::make_raw_zip(parts),
                     "damaged zip archive (two parts named xl/workbook.xml)"});
  }
  {
    auto parts = form_parts;
    for (RawMember& m : parts) m.data_descriptor = true;
    cases.push_back({"data descriptors", test::make_raw_zip(parts), "row: ID"});
  }
  {
    auto parts = test::stored_parts(
        {.sheet_data = row_a1, .shared_items = "<si><t>bad \xff\xfe byte</t></si>"});
    test::part_named(parts, "xl/worksheets/sheet1.xml").data =
        sheet_xml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
    cases.push_back({"invalid UTF-8 in a string", test::make_raw_zip(parts),
                     "part xl/sharedStrings.xml line 1: not well-formed (invalid token)"});
  }
  {
    auto parts = form_parts;
    test::part_named(parts, "xl/worksheets/sheet1.xml").data =
        "<!DOCTYPE w [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
        sheet_xml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&x;</t></is></c></row>");
    cases.push_back(
        {"external entity", test::make_raw_zip(parts),
         "part xl/worksheets/sheet1.xml line 1: XML entity declarations are not allowed"});
  }
  {
    auto parts = form_parts;
    std::string laughs = "<!DOCTYPE w [<!ENTITY a \"lol\">";
    for (int i = 1; i < 10; ++i)
      laughs += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"" +
                std::string(10, '&') + "\">";
    test::part_named(parts, "xl/worksheets/sheet1.xml").data = laughs + "]>" + sheet_xml(row_a1);
    cases.push_back(
        {"billion laughs", test::make_raw_zip(parts),
         "part xl/worksheets/sheet1.xml line 1: XML entity declarations are not allowed"});
  }
  {
    // Columns come from the letters alone; rows from the row elements.
    auto parts = form_parts;
    test::part_named(parts, "xl/worksheets/sheet1.xml").data = sheet_xml(
        "<row r=\"1\"><c r=\"A0\" t=\"inlineStr\"><is><t>zero</t></is></c>"
        "<c r=\"AAAA1\" t=\"inlineStr\"><is><t>far</t></is></c></row>"
        "<row r=\"2\"><c r=\"A99999999999\" t=\"inlineStr\"><is><t>L</t></is></c>"
        "<c r=\"B99999999999\"><v>5</v></c></row>");
    cases.push_back({"odd references", test::make_raw_zip(parts), "row: zero 5"});
  }
  {
    auto parts = form_parts;
    std::string deep = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>deep</t></is></c>";
    for (int i = 0; i < 10000; ++i) deep += "<x>";
    for (int i = 0; i < 10000; ++i) deep += "</x>";
    test::part_named(parts, "xl/worksheets/sheet1.xml").data = sheet_xml(deep + "</row>");
    cases.push_back({"ten thousand levels", test::make_raw_zip(parts), "row: deep"});
  }
  {
    // A hundred thousand levels would cost the parser some 20 MB; a few more are refused.
    auto parts = form_parts;
    std::string deeper = row_a1 + "<row r=\"2\">";
    for (int i = 0; i < 100'000; ++i) deeper += "<x>";
    test::part_named(parts, "xl/worksheets/sheet1.xml").data = sheet_xml(deeper);
    cases.push_back({"a hundred thousand levels", test::make_raw_zip(parts),
                     "part xl/worksheets/sheet1.xml line 1: XML elements nested more than "
                     "100000 deep"});
  }
  {
    // Five thousand levels of names a kilobyte long: as costly as a hundred thousand levels.
    auto parts = form_parts;
    const std::string name(1000, 'n');
    std::string deep = row_a1 + "<row r=\"2\">";
    for (int i = 0; i < 5000; ++i) deep += "<" + name + ">";
    test::part_named(parts, "xl/worksheets/sheet1.xml").data = sheet_xml(deep);
    cases.push_back({"long names nested deep", test::make_raw_zip(parts),
                     "part xl/worksheets/sheet1.xml line 1: XML elements nested past 4 MiB of "
                     "open names"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.bytes), c.outcome);
  }
}

TEST(BadInput, ZipVariantsReadLikeTheOriginal) {
  const std::string form = test::read_bytes(test::test_data() / "libreoffice" / "form.xlsx");
  const std::string expected = outcome(form);
  for (const char* name : {"form-zip64.xlsx", "form-descriptors.xlsx"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outcome(test::read_bytes(test::test_data() / "zip" / name)), expected);
  }
}

// Parts that inflate to 3 GiB: reading stops early, in bounded memory, or fails cleanly.
TEST(BadInput, ZipBombs) {
  for (const test::ZipBomb& bomb : test::sheet_zip_bombs()) {
    SCOPED_TRACE(bomb.name);
    EXPECT_EQ(outcome(test::bomb_workbook(bomb)), bomb.cause);
  }
  // A gigabyte of whitespace after the form's last row is not parsed, but inflated all the
  // same, so that the part's CRC is checked: the bomb is refused.
  const test::ZipBomb after_the_form = {
      "after the form ends",
      "<worksheet xmlns=\"" + main_ns + "\"><sheetData>" + row_a1 + "<row r=\"3\">",
      std::string(1 << 20, ' '),
      "</row></sheetData></worksheet>",
      "part xl/worksheets/sheet1.xml inflates to more than 304 MiB (a zip bomb)",
      Failure::bomb};
  EXPECT_EQ(outcome(test::bomb_workbook(after_the_form)), after_the_form.cause);
}

// One shared string of 15 MiB, named by 20 rows: 300 MiB of texts from a file of a few
// kilobytes. Refused before the memory fills.
TEST(BadInput, LongSharedStringNamedByManyRows) {
  std::string sheet = row_a1;
  for (int n = 2; n <= 21; ++n) {
    const std::string r = std::to_string(n);
    sheet += "<row r=\"" + r + "\"><c r=\"A" + r +
             "\" t=\"inlineStr\"><is><t>L</t></is></c><c r=\"B" + r +
             "\" t=\"s\"><v>0</v></c></row>";
  }
  auto parts = test::stored_parts({.sheet_data = sheet, .shared_items = "<si><t>x</t></si>"});
  test::part_named(parts, "xl/sharedStrings.xml") =
      test::deflated_repeat("xl/sharedStrings.xml", "<sst xmlns=\"" + main_ns + "\"><si><t>",
                            std::string(1 << 20, 'x'), 15, "</t></si></sst>");
  EXPECT_EQ(outcome(test::make_raw_zip(parts)), "sheet \"data\" holds texts of more than 256 MiB");
}

// Two million empty shared strings from a file of a few kilobytes: each one costs memory.
TEST(BadInput, ManyEmptySharedStrings) {
  const std::string sheet = row_a1 + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1999999</v></c></row>";
  auto parts = test::stored_parts({.sheet_data = sheet, .shared_items = "<si/>"});
  std::string items;
  for (int i = 0; i < 200'000; ++i) items += "<si/>";
  test::part_named(parts, "xl/sharedStrings.xml") = test::deflated_repeat(
      "xl/sharedStrings.xml", "<sst xmlns=\"" + main_ns + "\">", items, 10, "</sst>");
  EXPECT_EQ(outcome(test::make_raw_zip(parts)), "shared strings past 32 MiB");
}

// Half a million number formats of their own in the styles: what the styles keep is counted.
TEST(BadInput, ManyNumberFormats) {
  const std::string sheet = row_a1 +
                            "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>L</t></is></c>"
                            "<c r=\"B2\" s=\"1\"><v>1</v></c></row>";
  std::string formats = "<numFmts>";
  for (int i = 0; i < 500'000; ++i)
    formats += "<numFmt numFmtId=\"" + std::to_string(1000 + i) + "\" formatCode=\"0.00\"/>";
  formats += "</numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
  EXPECT_EQ(outcome(test::make_workbook({.sheet_data = sheet, .style_sheet = formats})),
            "styles past 32 MiB");
  // Cell formats naming formats that are not there cost nothing beyond themselves.
  std::string xfs = "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>";
  for (int i = 0; i < 500'000; ++i) xfs += "<xf numFmtId=\"" + std::to_string(70000 + i) + "\"/>";
  EXPECT_EQ(outcome(test::make_workbook({.sheet_data = sheet, .style_sheet = xfs + "</cellXfs>"})),
            "row: ID 1900-01-01");
}

TEST(BadInput, OpenDocumentBombAndDepth) {
  const std::string head = "<office:document-content" + std::string(test::odf_prefixes) +
                           "><office:body><office:spreadsheet><table:table table:name=\"data\">";
  const std::string tail =
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  const RawMember bomb = test::deflated_repeat(
      "content.xml", head + "<table:table-row><table:table-cell><text:p>",
      std::string(1 << 20, 'a'), 3072, "</text:p></table:table-cell></table:table-row>" + tail);
  EXPECT_EQ(outcome(test::make_raw_zip({bomb}), true), "a text longer than 16 MiB");

  std::string spans;
  for (int i = 0; i < 10000; ++i) spans += "<text:span>";
  spans += "deep";
  for (int i = 0; i < 10000; ++i) spans += "</text:span>";
  const std::string deep =
      head +
      "<table:table-row><table:table-cell><text:p>L</text:p>"
      "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>" +
      spans + "</text:p></table:table-cell></table:table-row>" + tail;
  EXPECT_EQ(outcome(test::make_raw_zip({{"content.xml", deep}}), true), "row: deep");
  const std::string spaces = head +
                             "<table:table-row><table:table-cell><text:p>"
                             "<text:s text:c=\"4000000000\"/></text:p></table:table-cell>"
                             "</table:table-row>" +
                             tail;
  EXPECT_EQ(outcome(test::make_raw_zip({{"content.xml", spaces}}), true),
            "a text longer than 16 MiB");
}

// content.xml goes on after the table "data"; damage there is refused as well.
TEST(BadInput, OpenDocumentDamagedBehindTheTableRead) {
  const std::string content = test::opendocument_content(
      "<table:table table:name=\"data\"><table:table-row><table:table-cell>"
      "<text:p>Age</text:p></table:table-cell><table:table-cell office:value-type=\"float\""
      " office:value=\"42\"/></table:table-row></table:table><table:table table:name=\"x\"/>");
  EXPECT_EQ(outcome(test::make_raw_zip({{"content.xml", content}}), true), "row: 42");
  RawMember damaged{"content.xml", content};
  damaged.crc = test::crc32_of(content);
  damaged.data.replace(damaged.data.find("\"x\""), 3, "\"y\"");
  EXPECT_EQ(outcome(test::make_raw_zip({damaged}), true),
            "part content.xml is damaged (CRC error)");
  // Damage in what is read, where it makes a bad value or broken XML, is named for what it is.
  for (const auto& [from, to] :
       {std::pair{"\"42\"", "\"4x\""}, std::pair{"<text:p>", "<text:p\x01"}}) {
    damaged.data = content;
    damaged.data.replace(damaged.data.find(from), std::string_view(from).size(), to);
    EXPECT_EQ(outcome(test::make_raw_zip({damaged}), true),
              "part content.xml is damaged (CRC error)")
        << to;
  }
}

// Sixteen million spaces (text:s) in every label: each text built is charged to the table's
// bound before it is built.
TEST(BadInput, SpaceRunsAreChargedBeforeTheyAreBuilt) {
  const std::string bytes = test::space_runs_form(20);
  try {
    read_odt_bytes(bytes, ReadType::header);
    ADD_FAILURE() << "320 MB of labels were read";
  } catch (const Error& error) {
    EXPECT_EQ(error.cause(), "table \"data\" holds texts of more than 256 MiB");
  }
  // The body builds none of them: the labels are not its values, nor a number cell's text.
  EXPECT_EQ(read_odt_bytes(bytes, ReadType::body), FormRow(20, std::int64_t{1}));
}

TEST(BadInput, RepeatedTextsAreBounded) {
  const std::string head =
      "<office:document-content" + std::string(test::odf_prefixes) +
      "><office:body><office:spreadsheet><table:table table:name=\"data\">"
      "<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell><text:p>L"
      "</text:p></table:table-cell><table:table-cell><text:p>";
  const std::string tail =
      "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>"
      "</office:body></office:document-content>";
  const std::string kib(1024, 'x');
  const std::string bytes = test::make_raw_zip({{"content.xml", head + kib + tail}});
  try {
    read_odt_bytes(bytes, ReadType::body);
    ADD_FAILURE() << "a gigabyte of repeated text was read";
  } catch (const Error& error) {
    EXPECT_EQ(error.cause(), "table \"data\" repeats texts to more than 256 MiB");
  }
}

// Inputs a fuzz target once failed on; each still reads to its exact outcome.
TEST(BadInput, FuzzRegressions) {
  const auto dir = test::test_data() / ".." / "fuzz" / "regressions";
  // A value repeated over 10^9 columns and rows: one value for each row of the sheet.
  const auto row =
      read_odt_bytes(test::read_bytes(dir / "odt-oom-repeated-rows.ods"), ReadType::body);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->size(), 1048576u);
  EXPECT_EQ(row->back(), CellValue("X - X"));
}

TEST(BadInput, DamagedFileFromTheCorpusNamesItsDamage) {
  const auto corpus = test::corpus();
  if (corpus.empty()) GTEST_SKIP() << "no corpus beside the repository";
  // Its local time stamps differ from the central directory's, which is no damage; a part's
  // CRC fails, which is.
  EXPECT_EQ(outcome(test::read_bytes(corpus / "bad" / "calamine__issue252.xlsx")),
            "part xl/_rels/workbook.xml.rels is damaged (CRC error)");
}

TEST(BadInput, EncryptedFilesFromTheCorpus) {
  const auto corpus = test::corpus();
  if (corpus.empty()) GTEST_SKIP() << "no corpus beside the repository";
  // Written by four programs: each one's compound file lists the stream EncryptionInfo.
  for (const char* name : {"xlnt__6_encrypted_libre.xlsx", "xlnt__8_encrypted_numbers.xlsx",
                           "calamine__pass_protected.xlsx", "excelize__encryptAES.xlsx"})
    EXPECT_EQ(outcome(test::read_bytes(corpus / "bad" / name)),
              "password-protected (an encrypted workbook, not a zip archive)")
        << name;
  EXPECT_EQ(outcome(test::read_bytes(corpus / "bad" / "roo__encrypted-letmein.ods"), true),
            "password-protected (an encrypted OpenDocument file)");
}

}  // namespace
}  // namespace zorva
