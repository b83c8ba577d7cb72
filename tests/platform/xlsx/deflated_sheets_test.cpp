#include "platform/xlsx/deflated_sheets.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "support/temp_tree.h"

namespace zorva::platform {
namespace {

// A sheet's pieces read back from the scratch file and inflated as one raw stream, which ends
// unfinished on a byte.
std::string inflated(DeflatedSheets& sheets, const DeflatedSheets::Sheet& sheet) {
  std::string deflated;
  for (const auto& [at, size] : sheet.pieces) {
    const std::size_t had = deflated.size();
    deflated.resize(had + size);
    sheets.scratch().read_at(at, deflated.data() + had, static_cast<std::size_t>(size));
  }
  EXPECT_EQ(deflated.size(), sheet.entry.stored);
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  std::string out(static_cast<std::size_t>(sheet.entry.size) + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(deflated.data());
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_SYNC_FLUSH), Z_OK) << "one stream, not finished";
  EXPECT_EQ(stream.avail_in, 0u);
  out.resize(out.size() - stream.avail_out);
  inflateEnd(&stream);
  return out;
}

// Rows of two sheets in turn, in pieces large and small: each sheet's pieces are one stream of
// its rows, with their check sum and sizes; a sheet of no rows has none.
TEST(DeflatedSheets, EachSheetsPiecesAreOneStreamOfItsRows) {
  test::TempDir dir;
  DeflatedSheets sheets(dir.path() / "agregace.xlsx", 1);
  std::string expected[2];
  for (int i = 0; i < 400; ++i) {
    const std::size_t sheet = i % 7 == 0 ? 1 : 0;
    std::string rows;
    for (int k = 0; k < (i % 5 == 0 ? 3000 : 10); ++k)
      rows += "<row r=\"" + std::to_string(i * 10'000 + k) + "\"/>";
    expected[sheet] += rows;
    sheets.hand_over(rows, sheet);
    EXPECT_TRUE(rows.empty());
  }
  sheets.end();
  for (std::size_t n = 0; n < 2; ++n) {
    const DeflatedSheets::Sheet sheet = sheets.sheet(n);
    EXPECT_EQ(sheet.entry.size, expected[n].size());
    EXPECT_EQ(sheet.entry.crc, crc32_after(0, expected[n]));
    EXPECT_EQ(inflated(sheets, sheet), expected[n]) << n;
  }
  EXPECT_TRUE(sheets.sheet(2).pieces.empty());
  EXPECT_EQ(sheets.sheet(2).entry.size, 0u);
}

}  // namespace
}  // namespace zorva::platform
