/*
 * Checks how the text stored in a cell becomes a typed value: numbers as integers or doubles, ISO
 * dates and times, and ISO durations. Text that does not parse whole gives no value.
 */
#include "platform/sheets/parse_stored.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <utility>

#include "forms/cell_text.h"

namespace zorva::platform {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(NumberValue, IntegerOnlyForPlainIntegerLiterals) {
  struct Case {
    std::string_view text;
    std::optional<CellValue> value;
  };
  // A fraction or an exponent makes a double even when the value is whole. An integer one past the
  // 64-bit maximum becomes a double too, and 1e999 becomes infinity instead of failing.
  const Case cases[] = {
      {"42", std::int64_t{42}},
      {"-3", std::int64_t{-3}},
      {"+5", std::int64_t{5}},
      {" 7 ", std::int64_t{7}},
      {"007", std::int64_t{7}},
      {"9223372036854775807", std::int64_t{9223372036854775807}},
      {"9223372036854775808", 9223372036854775808.0},
      {"42.0", 42.0},
      {"1E3", 1000.0},
      {"1e-05", 1e-05},
      {"-0", std::int64_t{0}},
      {"0.125", 0.125},
      {"1e999", std::numeric_limits<double>::infinity()},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"1,5", std::nullopt},
      {"-", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Variants are equal only when they hold the same type, so 42 read as 42.0 would fail here.
    EXPECT_EQ(number_value(c.text), c.value);
  }
}

TEST(IsoValues, DatesTimesAndDurations) {
  struct Case {
    std::string_view text;
    std::string_view shown;  // empty: not a value
  };
  // Fractions are cut to microseconds, not rounded: .123456789 gives .123456. A zone suffix is
  // dropped without shifting the time, so 10:20:30+01:00 stays 10:20:30. Impossible dates such as
  // 30 February are refused.
  const Case datetimes[] = {
      {"2023-03-15", "2023-03-15"},
      {"2023-03-15T10:20:30", "2023-03-15 10:20:30"},
      {"2023-03-15T00:00:00", "2023-03-15 00:00:00"},
      {"2023-03-15T10:20:30.123456789", "2023-03-15 10:20:30.123456"},
      {"2023-03-15T10:20:30.5Z", "2023-03-15 10:20:30.500000"},
      {"2023-03-15T10:20:30+01:00", "2023-03-15 10:20:30"},
      {"2023-03-15T10:20", "2023-03-15 10:20:00"},
      {"10:20:30", "10:20:30"},
      {"2023-02-30", ""},
      {"2023-03-15T25:00:00", ""},
      {"15.03.2023", ""},
      {"", ""},
  };
  for (const auto& c : datetimes) {
    SCOPED_TRACE(c.text);
    const auto value = iso_datetime_value(c.text);
    EXPECT_EQ(value ? cell_text(*value) : "", c.shown);
  }
  // Days count as 24 hours, so P1DT2H is 26h. Years have no fixed length and are refused, as is PT
  // with no amount after it.
  const std::pair<std::string_view, std::optional<microseconds>> durations[] = {
      {"PT10H30M00S", 10h + 30min},
      {"PT30H15M0S", 30h + 15min},
      {"-PT1H", -1h},
      {"P1DT2H", 26h},
      {"PT0.123456789S", 123456us},
      {"PT12H00M00.5S", 12h + 500ms},
      {"P0D", 0us},
      {"PT", std::nullopt},
      {"P1Y", std::nullopt},
      {"10:30", std::nullopt},
  };
  for (const auto& [text, length] : durations) {
    SCOPED_TRACE(text);
    EXPECT_EQ(iso_duration(text), length);
  }
}

}  // namespace
}  // namespace zorva::platform
