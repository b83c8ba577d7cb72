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
      {std::int64_t{-999'999'999'999'999}, {Kind::number, -999999999999999.0}},
      {std::int64_t{1'234'567'890'123'456}, {Kind::text, 0}},  // Excel keeps 15 digits of it
      {std::int64_t{(std::int64_t{1} << 53) + 1}, {Kind::text, 0}},
      {72.5, {Kind::number, 72.5}},
      {1e-05, {Kind::number, 1e-05}},
      {1e+300, {Kind::number, 1e+300}},
      {123456789012345.6, {Kind::text, 0}},  // 16 digits
      {0.1 + 0.2, {Kind::text, 0}},          // 17 digits
      {2.5e-308, {Kind::number, 2.5e-308}},
      {1e-320, {Kind::text, 0}},  // past Excel's least, 2.2251E-308
      {-1e308, {Kind::text, 0}},  // past its most, 9.99999999999999E+307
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

}  // namespace
}  // namespace zorva::platform
