/*
 * Pins the exact text that cell_text gives for values of different kinds, and that
 * append_cell_text adds its text behind what a string already holds.
 */
#include "forms/cell_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace zorva {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(CellText, EveryKind) {
  struct Case {
    CellValue value;
    std::string_view text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // A real keeps a point or an exponent, so 3.0 differs from the integer 3. Fixed notation holds
  // from 0.0001 up to just below 1e16, and exponents take over outside: 1e15 gives
  // 1000000000000000.0, 1e16 gives 1e+16. A negative duration counts whole days down and adds a
  // positive time of day: -49h is -3 days (-72h) plus 23h. A fraction of a second appears with six
  // digits, or not at all when it is zero.
  const Case cases[] = {
      {std::monostate{}, "None"},
      {std::string("Příliš"), "Příliš"},
      {std::string(), ""},
      {std::int64_t{42}, "42"},
      {std::int64_t{-7}, "-7"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {3.0, "3.0"},
      {0.1, "0.1"},
      {72.5, "72.5"},
      {0.0001, "0.0001"},
      {0.00015, "0.00015"},
      {1e-05, "1e-05"},
      {2.5e-05, "2.5e-05"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {12345678901234567.0, "1.2345678901234568e+16"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-1.25, "-1.25"},
      {1.0 / 3, "0.3333333333333333"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {true, "True"},
      {false, "False"},
      {DateTime(sys_days(2023y / March / 15)) + 10h + 20min + 30s, "2023-03-15 10:20:30"},
      {DateTime(sys_days(2023y / March / 15)) + 1us, "2023-03-15 00:00:00.000001"},
      {DateTime(sys_days(1y / January / 1)), "0001-01-01 00:00:00"},
      {2023y / March / 5, "2023-03-05"},
      {TimeOfDay{10h + 30min}, "10:30:00"},
      {TimeOfDay{0us}, "00:00:00"},
      {TimeOfDay{23h + 59min + 59s + 500ms}, "23:59:59.500000"},
      {Duration{1h}, "1:00:00"},
      {Duration{0us}, "0:00:00"},
      {Duration{30h + 15min}, "1 day, 6:15:00"},
      {Duration{48h}, "2 days, 0:00:00"},
      {Duration{-1h}, "-1 day, 23:00:00"},
      {Duration{-49h}, "-3 days, 23:00:00"},
      {Duration{-1us}, "-1 day, 23:59:59.999999"},
      {Duration{1500ms}, "0:00:01.500000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cell_text(c.value), c.text);
  }
}

// Callers build longer lines by appending value after value, so the existing text must survive.
TEST(CellText, AppendKeepsWhatIsThere) {
  std::string out = "x = ";
  append_cell_text(out, std::int64_t{5});
  EXPECT_EQ(out, "x = 5");
}

}  // namespace
}  // namespace zorva
