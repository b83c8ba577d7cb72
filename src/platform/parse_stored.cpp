/*
 * Parses numbers, ISO dates and times, and ISO durations from text into typed values, giving
 * nullopt where the text does not fit. The take_ helpers each read one piece at the front of a
 * string_view and move it past what they read, so their calls must follow the order of the text.
 * After the last piece the date and time parser requires the view to be empty, which is how
 * trailing characters are refused. Surrounding blanks are trimmed first in each of the three
 * public functions.
 */
#include "platform/parse_stored.h"

#include <charconv>
#include <cmath>

namespace zorva::platform {
namespace {

using namespace std::chrono;

bool is_space(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

// Reads exactly `width` digits at the front of text.
std::optional<int> take_digits(std::string_view& text, std::size_t width) {
  if (text.size() < width) return std::nullopt;
  int n = 0;
  for (std::size_t i = 0; i < width; ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  // Reached only when the digits were all there, so a failure leaves the text unmoved.
  text.remove_prefix(width);
  return n;
}

// Reads ".digits" as microseconds, cutting off digits past the sixth.
long long take_fraction(std::string_view& text) {
  if (text.empty() || (text.front() != '.' && text.front() != ',')) return 0;
  text.remove_prefix(1);
  long long micros = 0;
  int digits = 0;
  while (!text.empty() && is_digit(text.front())) {
    if (digits < 6) {
      micros = micros * 10 + (text.front() - '0');
      ++digits;
    }
    text.remove_prefix(1);
  }
  // Pads to six places: ".5" has read one digit, and 5 grows to 500000 microseconds; a point with
  // no digits gives 0.
  for (; digits < 6; ++digits) micros *= 10;
  return micros;
}

// HH:MM[:SS[.fraction]], then an optional zone designator that is read over.
std::optional<microseconds> take_clock(std::string_view& text) {
  const auto h = take_digits(text, 2);
  if (!h || text.empty() || text.front() != ':') return std::nullopt;
  text.remove_prefix(1);
  const auto m = take_digits(text, 2);
  if (!m) return std::nullopt;
  int s = 0;
  long long micros = 0;
  if (!text.empty() && text.front() == ':') {
    text.remove_prefix(1);
    const auto sec = take_digits(text, 2);
    if (!sec) return std::nullopt;
    s = *sec;
    micros = take_fraction(text);
  }
  // The limits are strict: 24:00 and a leap second of 60 are refused.
  if (*h > 23 || *m > 59 || s > 59) return std::nullopt;
  // Whatever follows the sign or Z is dropped unread, and the clock is not shifted: 10:00+02:00
  // stays 10:00. Emptying the view lets the caller's check for leftovers pass.
  if (!text.empty() && (text.front() == 'Z' || text.front() == '+' || text.front() == '-'))
    text = {};
  return hours(*h) + minutes(*m) + seconds(s) + microseconds(micros);
}

// YYYY-MM-DD with a valid calendar day.
std::optional<year_month_day> take_date(std::string_view& text) {
  const auto y = take_digits(text, 4);
  if (!y || text.empty() || text.front() != '-') return std::nullopt;
  text.remove_prefix(1);
  const auto mo = take_digits(text, 2);
  if (!mo || text.empty() || text.front() != '-') return std::nullopt;
  text.remove_prefix(1);
  const auto d = take_digits(text, 2);
  if (!d) return std::nullopt;
  const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)),
                            day(static_cast<unsigned>(*d))};
  // Three well-formed numbers may still name no day: 2023-02-29 ends here.
  if (!date.ok()) return std::nullopt;
  return date;
}

}  // namespace

std::optional<CellValue> number_value(std::string_view text) {
  text = trimmed(text);
  // std::from_chars takes a minus sign but no plus sign, so the plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  std::size_t digits_from = text.front() == '-' ? 1 : 0;
  // A lone "-" has no digit after the sign, so it is no integer, and it then fails as a double
  // too.
  const bool plain_integer =
      text.size() > digits_from &&
      text.find_first_not_of("0123456789", digits_from) == std::string_view::npos;
  if (plain_integer) {
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(first, last, n);
    // An integer that does not fit 64 bits falls through and is read as a double:
    // 9223372036854775808 is one past the largest.
    if (ec == std::errc() && end == last) return CellValue(n);
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return std::nullopt;
  // from_chars leaves v untouched when out of range, while strtod tells overflow from underflow:
  // 1e999 becomes infinity, not 0. The copy into a string supplies the ending null that strtod
  // needs.
  if (ec == std::errc::result_out_of_range) v = std::strtod(std::string(text).c_str(), nullptr);
  return CellValue(v);
}

std::optional<CellValue> iso_datetime_value(std::string_view text) {
  text = trimmed(text);
  // A colon in third place marks a clock without a date, as in 10:30; a date has its third year
  // digit there.
  if (text.size() >= 3 && text[2] == ':') {
    const auto clock = take_clock(text);
    if (!clock || !text.empty()) return std::nullopt;
    return CellValue(TimeOfDay{*clock});
  }
  const auto date = take_date(text);
  if (!date) return std::nullopt;
  if (text.empty()) return CellValue(*date);
  if (text.front() != 'T' && text.front() != ' ') return std::nullopt;
  text.remove_prefix(1);
  const auto clock = take_clock(text);
  if (!clock || !text.empty()) return std::nullopt;
  return CellValue(DateTime(sys_days(*date)) + *clock);
}

// Adds up number and unit pairs in microseconds: P1DT2H30M is 86400 + 7200 + 1800 = 95400 seconds.
// Days and weeks count only before the T; hours, minutes and seconds only after it. Years and
// months have no fixed length and are refused, so an M before the T fails. Units may repeat or
// come in any order, since each is simply added.
std::optional<microseconds> iso_duration(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() != 'P') return std::nullopt;
  text.remove_prefix(1);
  bool in_time = false;
  bool any = false;
  long double total = 0;  // microseconds
  while (!text.empty()) {
    if (text.front() == 'T') {
      if (in_time) return std::nullopt;
      in_time = true;
      text.remove_prefix(1);
      continue;
    }
    std::size_t n = 0;
    while (n < text.size() && (is_digit(text[n]) || text[n] == '.' || text[n] == ',')) ++n;
    // Refuses a unit without a number, and a number that ends the text without a unit.
    if (n == 0 || n == text.size()) return std::nullopt;
    std::string number(text.substr(0, n));
    for (char& ch : number)
      if (ch == ',') ch = '.';
    const char unit = text[n];
    text.remove_prefix(n + 1);
    long double scale = 0;
    if (!in_time && unit == 'D')
      scale = 86400e6L;
    else if (!in_time && unit == 'W')
      scale = 7 * 86400e6L;
    else if (in_time && unit == 'H')
      scale = 3600e6L;
    else if (in_time && unit == 'M')
      scale = 60e6L;
    else if (in_time && unit == 'S')
      scale = 1e6L;
    else
      return std::nullopt;
    if (unit == 'S') {
      // Whole seconds exactly, and the fraction cut off after its sixth digit.
      std::string_view rest = number;
      const std::size_t dot = rest.find('.');
      std::string_view whole = rest.substr(0, dot);
      // The point stays at the front of the fraction because take_fraction reads digits only after
      // one: 1.5 gives 1000000 + 500000.
      std::string_view fraction = dot == std::string_view::npos ? "" : rest.substr(dot);
      long double secs = 0;
      for (char ch : whole) {
        if (!is_digit(ch)) return std::nullopt;
        secs = secs * 10 + (ch - '0');
      }
      total += secs * scale + static_cast<long double>(take_fraction(fraction));
    } else {
      char* end = nullptr;
      const long double amount = std::strtold(number.c_str(), &end);
      if (end != number.c_str() + number.size()) return std::nullopt;
      total += amount * scale;
    }
    any = true;
  }
  // "P" and "PT" hold no amount and are refused. The bound keeps the rounded total below the
  // 64-bit limit of about 9.22e18, so neither the conversion nor the negation overflows.
  if (!any || total > 9e18L) return std::nullopt;
  const auto micros = static_cast<long long>(std::llroundl(total));
  return microseconds(negative ? -micros : micros);
}

}  // namespace zorva::platform
