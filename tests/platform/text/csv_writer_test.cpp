/*
 * Checks CSV output byte by byte, both as a record appended to a string and as fields streamed
 * through CsvWriter into a RecordFile. The two must agree, except that the file starts with a
 * UTF-8 byte order mark, which append_csv_record does not write.
 */
#include "platform/text/csv_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

TEST(CsvRecord, QuotesOnlyWhereNeeded) {
  struct Case {
    std::vector<std::string> fields;
    std::string_view record;
  };
  // A record of one empty field is written as a pair of quotes, so that it differs from a record
  // of no fields, which is a bare line end. Among several fields an empty one needs no quotes, as
  // the commas show it.
  const Case cases[] = {
      {{"ID", "42", "1 - daily"}, "ID,42,1 - daily\r\n"},
      {{" padded ", "x"}, " padded ,x\r\n"},
      {{"a, b"}, "\"a, b\"\r\n"},
      {{"He said \"hi\""}, "\"He said \"\"hi\"\"\"\r\n"},
      {{"first\nsecond", "cr\r"}, "\"first\nsecond\",\"cr\r\"\r\n"},
      {{"x", "", "y"}, "x,,y\r\n"},
      {{}, "\r\n"},
      {{""}, "\"\"\r\n"},
      {{"", ""}, ",\r\n"},
      {{"", "", ""}, ",,\r\n"},
      {{"'single'"}, "'single'\r\n"},
      {{"P\xc5\x99\xc3\xad"}, "P\xc5\x99\xc3\xad\r\n"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    std::string out;
    append_csv_record(out, c.fields);
    EXPECT_EQ(out, c.record);
    // The same record written field by field, as the run writes it.
    const auto path = dir.path() / "t.csv";
    // The path is the same for every case; false starts the file anew, so no earlier record
    // remains.
    RecordFile file(path, false);
    CsvWriter csv(file);
    csv.begin_record(c.fields.size());
    for (const std::string& field : c.fields) csv.field(field);
    csv.end_record();
    file.close();
    EXPECT_EQ(test::read_bytes(path), "\xEF\xBB\xBF" + std::string(c.record));
  }
}

// A record far longer than the file's buffer (a million repeated rows): written in pieces as
// its fields come, the same bytes.
TEST(CsvWriter, LongRecordsAreWrittenAsTheirFieldsCome) {
  std::vector<std::string> fields;
  // Every third field needs quoting and grows from 6 to 10 bytes, so the record comes to 766,671
  // bytes with its commas and line end.
  for (int i = 0; i < 100'000; ++i) fields.push_back(i % 3 == 0 ? "a, \"b\"" : "field");
  std::string expected = "\xEF\xBB\xBF";
  append_csv_record(expected, fields);
  append_csv_record(expected, {});
  test::TempDir dir;
  RecordFile file(dir.path() / "t.csv", false);
  CsvWriter csv(file);
  csv.write_record(fields);
  csv.write_record({});
  file.close();
  EXPECT_EQ(test::read_bytes(dir.path() / "t.csv"), expected);
}

TEST(CsvWriter, ByteOrderMarkOnlyAheadOfTheFirstRecord) {
  test::TempDir dir;
  const auto path = dir.path() / "t.csv";
  {
    RecordFile file(path, false);
    // No record was written, so not even the mark is in the file.
    file.close();
  }
  EXPECT_EQ(test::read_bytes(path), "");
  {
    RecordFile file(path, false);
    CsvWriter csv(file);
    const std::vector<std::string> a{"a"}, b{"b"};
    csv.write_record(a);
    csv.write_record(b);
    file.close();
  }
  EXPECT_EQ(test::read_bytes(path),
            "\xEF\xBB\xBF"
            "a\r\nb\r\n");
  {
    // With true the file is continued: the new record follows the old ones and no second mark is
    // written between them.
    RecordFile file(path, true);
    CsvWriter csv(file);
    const std::vector<std::string> c{"c"};
    csv.write_record(c);
    file.close();
  }
  EXPECT_EQ(test::read_bytes(path),
            "\xEF\xBB\xBF"
            "a\r\nb\r\nc\r\n");
}

}  // namespace
}  // namespace zorva::platform
