#include "platform/xlsx/typed_cell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace zorva::platform {
namespace {

using namespace std::chrono;
using Kind = TypedCell::Kind;

// Each kind of value, and the edges where Excel cannot hold it as its kind: then its text.
TEST(TypedCell, EachValueAsExcelHoldsItOrAsItsText) {
  const auto at = [](int y, unsigned m, unsigned d) { return year{y} / month{m} / day{d}; };
  const struct {
    CellValue value;
    TypedCell cell;
  } cases[] = {
      {std::monostate{}, {Kind::blank, 0}},
      {std::string(), {Kind::blank, 0}},
      {std::string("000123"), {Kind::text, 0}},
      {std::string("=1+2"), {Kind::text, 0}},
      {std::int64_t{42}, {Kind::number, 42}},
      {std::int64_t{-(std::int64_t{1} << 53)}, {Kind::number, -9007199254740992.0}},
      {std::int64_t{(std::int64_t{1} << 53) + 1}, {Kind::text, 0}},  // no double holds it
      {72.5, {Kind::number, 72.5}},
      {1e-05, {Kind::number, 1e-05}},
      {0.1 + 0.2, {Kind::text, 0}},  // 17 digits, where the workbook writes 16
      {std::numeric_limits<double>::infinity(), {Kind::text, 0}},
      {std::nan(""), {Kind::text, 0}},
      {true, {Kind::text, 0}},  // shown as True: the record's other booleans are 1 or 0
      {at(2023, 3, 15), {Kind::date, 45000}},
      {at(1900, 3, 1), {Kind::date, 61}},
      {at(1900, 2, 28), {Kind::text, 0}},  // Excel counts a 29 February 1900 before it
      {at(9999, 12, 31), {Kind::date, 2958465}},
      {at(10000, 1, 1), {Kind::text, 0}},
      {DateTime{sys_days{at(2023, 3, 15)} + 18h}, {Kind::date_time, 45000.75}},
      {DateTime{sys_days{at(2023, 3, 15)} + 1s + 500ms}, {Kind::text, 0}},
      {TimeOfDay{12h}, {Kind::time, 0.5}},
      {TimeOfDay{10h + 250ms}, {Kind::text, 0}},
      {Duration{30h}, {Kind::text, 0}},
  };
  for (const auto& c : cases) {
    const TypedCell cell = typed_cell(c.value);
    EXPECT_EQ(cell.kind, c.cell.kind) << c.value.index() << " " << c.cell.number;
    EXPECT_DOUBLE_EQ(cell.number, c.cell.number) << c.value.index();
  }
}

// Excel's own escapes in a form's text are escaped, so that Excel shows them as written; a text
// past the cell's limit is cut at a character's end, counting UTF-16 units as Excel does.
TEST(TypedCell, ATextIsEscapedAndCutAsExcelCountsIt) {
  const struct {
    std::string_view text;
    std::size_t most;
    std::string_view cell;
    bool cut;
  } cases[] = {
      {"plain", 10, "plain", false},
      {"plain", 5, "plain", false},
      {"plain", 4, "plai", true},
      {"_x0041_", 20, "_x005F_x0041_", false},
      {"_x00G1_ and _x41_", 30, "_x00G1_ and _x41_", false},  // no escapes of Excel's
      {"_X0041_", 20, "_X0041_", false},  // nor one a reader of workbooks decodes
      {"a_x0041_", 7, "a", true},         // its escape would pass the limit
      {"žluť", 3, "žlu", true},
      {"\xF0\x9F\x98\x80x", 2, "\xF0\x9F\x98\x80", true},  // a character of two units
      {"\xF0\x9F\x98\x80x", 1, "", true},
  };
  for (const auto& c : cases) {
    bool cut = false;
    std::size_t held = 0;
    EXPECT_EQ(excel_text(c.text, c.most, 1000, cut, held), c.cell) << c.text << " " << c.most;
    EXPECT_EQ(cut, c.cut) << c.text << " " << c.most;
  }
  // A control character as Excel's escape of it, within the room given; a nul too, which a C
  // string would end at.
  const std::string controls = std::string("a\x01") + "b\tc\r\n";
  bool cut = false;
  std::size_t held = 0;
  EXPECT_EQ(excel_text(controls, 100, 1000, cut, held), "a_x0001_b\tc_x000D_\n");
  EXPECT_EQ(held, 7u * 19u);  // as the library holds it: seven bytes a byte
  EXPECT_FALSE(cut);
  EXPECT_EQ(excel_text(controls, 100, 7 * 8 + 6, cut, held), "a_x0001_");
  EXPECT_EQ(held, 7u * 8u);
  EXPECT_TRUE(cut);
  EXPECT_EQ(excel_text(std::string_view("a\0b", 3), 100, 1000, cut, held), "a_x0000_b");
  EXPECT_EQ(shown_length("Příliš"), 6u);
}

}  // namespace
}  // namespace zorva::platform
