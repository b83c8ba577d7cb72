/*
 * Checks how a number format code decides what a spreadsheet's serial number means. The code is
 * first reduced to tokens for date, time of day and elapsed time; serial_value then uses them,
 * with the 1900 or 1904 calendar, to pick a date, a time, both, a duration or the number
 * unchanged. Most results are compared as cell_text shows them.
 */
#include "platform/sheets/date_format.h"

#include <gtest/gtest.h>

#include "forms/cell_text.h"

namespace zorva::platform {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(DateTokens, FromFormatCodes) {
  struct Case {
    std::string_view code;
    DateTokens tokens;
  };
  const DateTokens none{};
  const DateTokens date{true, false, false};
  const DateTokens time{false, true, false};
  const DateTokens both{true, true, false};
  const DateTokens elapsed_time{false, true, true};
  const DateTokens elapsed{false, false, true};
  // Letters count only as format symbols: quoted text, the character after a backslash, _ or *,
  // and brackets such as [Red] are passed over. An m alone is a month, but beside h or s it is
  // minutes. Brackets such as [h] or [mm] mean elapsed time, while [hhh] means nothing.
  const Case cases[] = {
      {"General", none},
      {"0.00", none},
      {"#,##0.00\\ \"Kč\"", none},
      {"0.0%", none},
      {"0.00E+00", none},
      {"@", none},
      {"[Red]#,##0", none},
      {"[$-405]General", none},
      {"\"day\" 0", none},
      {"0\\d", none},
      {"0_m", none},
      {"0*y", none},
      {"yyyy-mm-dd", date},
      {"DD.MM.YYYY", date},
      {"[$-F800]dddd, mmmm dd, yyyy", date},
      {"mmm-yy", date},
      {"h:mm", time},
      {"hh:mm:ss", time},
      {"mm:ss", time},
      {"mm:ss.0", time},
      {"h AM/PM", time},
      {"A/P", time},
      {"am/pm", time},
      {"m", date},
      {"h m", time},
      {"m s", time},
      {"d.m.yyyy h:mm", both},
      {"yyyy-mm-dd\\ hh:mm:ss", both},
      {"[h]:mm:ss", elapsed_time},
      {"[HH]", elapsed},
      {"[mm]:ss", elapsed_time},
      {"[ss]", elapsed},
      {"[hhh]", none},
      {"\"h\"0", none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(date_tokens(c.code), c.tokens);
  }
}

TEST(DateTokens, BuiltInFormats) {
  for (unsigned id = 0; id < 200; ++id) {
    SCOPED_TRACE(id);
    const bool is_date = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
    EXPECT_EQ(date_tokens(builtin_date_format(id)).any(), is_date);
  }
  // The loop's any() cannot tell elapsed time from a time of day, so 46 is checked for it here.
  EXPECT_EQ(date_tokens(builtin_date_format(46)).elapsed, true);
}

TEST(SerialValue, CalendarAndKinds) {
  struct Case {
    CellValue number;
    std::string_view code;
    bool date1904;
    std::string_view text;
  };
  // Serial 61 counts from 30 December 1899; below 60 the count starts a day later, so 59 and 60
  // both give 28 February 1900. Numbers outside the calendar stay numbers, but a duration may be
  // negative: -0.25 is -6 h, shown as -1 day plus 18 h. Times round to milliseconds: 0.5000001 is
  // 43200.00864 s, shown as .009. Rounding up to midnight moves 45000.99999999999 to the next
  // date, while 0.99999999999 wraps to 00:00:00.
  const Case cases[] = {
      {std::int64_t{45000}, "yyyy-mm-dd", false, "2023-03-15"},
      {std::int64_t{61}, "yyyy-mm-dd", false, "1900-03-01"},
      {std::int64_t{60}, "yyyy-mm-dd", false, "1900-02-28"},
      {std::int64_t{59}, "yyyy-mm-dd", false, "1900-02-28"},
      {std::int64_t{1}, "yyyy-mm-dd", false, "1900-01-01"},
      {std::int64_t{0}, "yyyy-mm-dd", false, "1899-12-31"},
      {std::int64_t{0}, "yyyy-mm-dd", true, "1904-01-01"},
      {std::int64_t{2958465}, "yyyy-mm-dd", false, "9999-12-31"},
      {std::int64_t{2958466}, "yyyy-mm-dd", false, "2958466"},
      {std::int64_t{-1}, "yyyy-mm-dd", false, "-1"},
      {-0.5, "h:mm", false, "-0.5"},
      {45000.5, "yyyy-mm-dd", false, "2023-03-15 12:00:00"},
      {45000.25, "d.m.yyyy h:mm", false, "2023-03-15 06:00:00"},
      {std::int64_t{45000}, "d.m.yyyy h:mm", false, "2023-03-15 00:00:00"},
      {0.4375, "h:mm", false, "10:30:00"},
      {0.0, "h:mm", false, "00:00:00"},
      {0.99999999999, "h:mm:ss", false, "00:00:00"},
      {0.5000001, "h:mm:ss", false, "12:00:00.009000"},
      {1.5, "h:mm", false, "1900-01-01 12:00:00"},
      {45000.99999999999, "d.m.yyyy h:mm", false, "2023-03-16 00:00:00"},
      {1.25, "[h]:mm:ss", false, "1 day, 6:00:00"},
      {-0.25, "[h]:mm", false, "-1 day, 18:00:00"},
      {0.5, "0.00", false, "0.5"},
      {std::string("x"), "yyyy", false, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + cell_text(c.number));
    EXPECT_EQ(cell_text(serial_value(c.number, date_tokens(c.code), c.date1904)), c.text);
  }
}

// The table above compares text, which a plain string could match too; here the variant's held
// type is checked.
TEST(SerialValue, KindFollowsTheFormat) {
  EXPECT_TRUE(std::holds_alternative<year_month_day>(
      serial_value(std::int64_t{45000}, date_tokens("yyyy"), false)));
  EXPECT_TRUE(std::holds_alternative<TimeOfDay>(serial_value(0.5, date_tokens("hh:mm"), false)));
  EXPECT_TRUE(std::holds_alternative<DateTime>(serial_value(1.5, date_tokens("hh:mm"), false)));
  EXPECT_TRUE(std::holds_alternative<Duration>(serial_value(0.5, date_tokens("[h]"), false)));
}

}  // namespace
}  // namespace zorva::platform
