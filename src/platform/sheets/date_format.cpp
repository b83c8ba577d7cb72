/*
 * Turns the serial day numbers of a spreadsheet into dates, times, date-times or durations, guided
 * by the cell's number format. date_tokens splits a format code into tokens and reduces them to
 * three flags (date, time, elapsed); builtin_date_format supplies the code for ids that stand for
 * a fixed one. serial_value then picks the result type from the flags and the number, and hands
 * the number back unchanged where it cannot be such a value.
 */
#include "platform/sheets/date_format.h"

#include <cmath>
#include <vector>

#include "platform/text/ascii.h"

namespace zorva::platform {
namespace {

using namespace std::chrono;

enum class Token { year, month_or_minute, day, hour, second, am_pm, elapsed };

// The prefix must be given in lower case, since only the text is folded.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != prefix[i]) return false;
  return true;
}

// Accepts one or two of the same letter, as in [h] or [MM]; other brackets, such as a colour or a
// condition, yield no token.
bool is_elapsed_marker(std::string_view inside) {
  if (inside.empty() || inside.size() > 2) return false;
  const char first = ascii_lower(inside.front());
  if (first != 'h' && first != 'm' && first != 's') return false;
  return inside.size() == 1 || ascii_lower(inside[1]) == first;
}

// Lists the date and time parts of a format code in order. A run of one letter is one token, so
// yyyy gives a single year. Separators and digits leave no token, which makes the hour and the
// minutes of h:mm neighbours, as date_tokens needs to tell minutes from months.
std::vector<Token> tokens_of(std::string_view code) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < code.size()) {
    const char ch = code[i];
    if (ch == '"') {
      const std::size_t close = code.find('"', i + 1);
      i = close == std::string_view::npos ? code.size() : close + 1;
    } else if (ch == '\\' || ch == '_' || ch == '*') {
      i += 2;  // an escaped character, or the character that pads or fills
    } else if (ch == '[') {
      const std::size_t close = code.find(']', i + 1);
      const std::size_t end = close == std::string_view::npos ? code.size() : close;
      if (is_elapsed_marker(code.substr(i + 1, end - i - 1))) tokens.push_back(Token::elapsed);
      i = end + 1;
    } else if (starts_with_ci(code.substr(i), "am/pm")) {
      // Matched before the letter runs below, where the m of the marker would pass for a month or
      // minutes.
      tokens.push_back(Token::am_pm);
      i += 5;
    } else if (starts_with_ci(code.substr(i), "a/p")) {
      tokens.push_back(Token::am_pm);
      i += 3;
    } else {
      const char letter = ascii_lower(ch);
      std::size_t run = 1;
      while (i + run < code.size() && ascii_lower(code[i + run]) == letter) ++run;
      switch (letter) {
        case 'y':
          tokens.push_back(Token::year);
          break;
        case 'm':
          tokens.push_back(Token::month_or_minute);
          break;
        case 'd':
          tokens.push_back(Token::day);
          break;
        case 'h':
          tokens.push_back(Token::hour);
          break;
        case 's':
          tokens.push_back(Token::second);
          break;
        default:
          break;
      }
      i += run;
    }
  }
  return tokens;
}

constexpr double ms_per_day = 86'400'000.0;
// 9999-12-31 in the 1900 system; in the 1904 system it is 1462 days less.
constexpr double last_serial_1900 = 2'958'465.0;

// Serial 1 is 1900-01-01, counted from 1899-12-31. From 61 on, the base moves back a day to make
// up for the day that never was: 59 is 28 February and 61 is 1 March. The 1904 system starts at 0
// and has no such gap.
sys_days serial_day(long long whole, bool date1904) {
  if (date1904) return sys_days(1904y / January / 1) + days(whole);
  if (whole >= 61) return sys_days(1899y / December / 30) + days(whole);
  // 60 is the 29 February 1900 that the 1900 system counts although it never was.
  if (whole == 60) return sys_days(1900y / February / 28);
  return sys_days(1899y / December / 31) + days(whole);
}

}  // namespace

// In "m/d/yy h:mm" the first m stands before a day and is a month, and the second follows an hour
// and is minutes, so both date and time are set.
DateTokens date_tokens(std::string_view format_code) {
  const std::vector<Token> tokens = tokens_of(format_code);
  DateTokens found;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    switch (tokens[i]) {
      case Token::year:
      case Token::day:
        found.date = true;
        break;
      case Token::hour:
      case Token::second:
      case Token::am_pm:
        found.time = true;
        break;
      case Token::elapsed:
        found.elapsed = true;
        break;
      case Token::month_or_minute: {
        // Minutes right after an hour or right before a second; a month otherwise.
        const bool minutes = (i > 0 && tokens[i - 1] == Token::hour) ||
                             (i + 1 < tokens.size() && tokens[i + 1] == Token::second);
        (minutes ? found.time : found.date) = true;
        break;
      }
    }
  }
  return found;
}

std::string_view builtin_date_format(unsigned id) {
  switch (id) {
    case 14:
      return "mm-dd-yy";
    case 15:
      return "d-mmm-yy";
    case 16:
      return "d-mmm";
    case 17:
      return "mmm-yy";
    case 18:
      return "h:mm AM/PM";
    case 19:
      return "h:mm:ss AM/PM";
    case 20:
      return "h:mm";
    case 21:
      return "h:mm:ss";
    case 22:
      return "m/d/yy h:mm";
    case 45:
      return "mm:ss";
    case 46:
      return "[h]:mm:ss";
    case 47:
      return "mmss.0";
    default:
      return {};
  }
}

CellValue serial_value(const CellValue& number, DateTokens tokens, bool date1904) {
  double v = 0;
  if (const auto* n = std::get_if<std::int64_t>(&number))
    v = static_cast<double>(*n);
  else if (const auto* d = std::get_if<double>(&number))
    v = *d;
  else
    return number;
  if (!std::isfinite(v)) return number;
  // Elapsed wins over the other flags, since [h]:mm:ss sets time as well: 1.5 becomes 36 hours.
  // Negative amounts are kept here, and the bound holds the product to 8.64e15 milliseconds, well
  // within 64 bits.
  if (tokens.elapsed) {
    if (std::fabs(v) > 1e8) return number;
    return Duration{milliseconds(std::llround(v * ms_per_day))};
  }
  if (!tokens.date && !tokens.time) return number;
  const double last = date1904 ? last_serial_1900 - 1462 : last_serial_1900;
  // Compared with last + 1 so that the last day keeps its hours: 2958465.5 is noon on 9999-12-31.
  if (v < 0 || v >= last + 1) return number;
  const double whole = std::floor(v);
  auto ms = std::llround((v - whole) * ms_per_day);
  // Only a serial below 1 is a bare time of day: 0.75 is 18:00. With a time format, 1.5 goes on to
  // become a date-time, so its day is not lost.
  if (tokens.time && !tokens.date && v < 1) {
    if (ms == static_cast<long long>(ms_per_day)) ms = 0;  // 24:00:00 is midnight
    return TimeOfDay{milliseconds(ms)};
  }
  // A date format over a number with a fraction also gives a date-time, which keeps the hours the
  // format hides.
  if (tokens.date && !tokens.time && v == whole)
    return year_month_day(serial_day(static_cast<long long>(whole), date1904));
  const DateTime at =
      DateTime(serial_day(static_cast<long long>(whole), date1904)) + milliseconds(ms);
  // Rounding to milliseconds can carry the last moment of 9999 into the next year:
  // 2958465.999999999 does.
  if (year_month_day(floor<days>(at)).year() > year(9999)) return number;
  return at;
}

}  // namespace zorva::platform
