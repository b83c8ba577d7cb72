/*
 * Reads stored text from left to right into numbers, dates, clock times and durations, with
 * nullopt for text that does not fit. The take_ helpers receive the caller's view by reference and
 * remove what they have read, so the order of their calls is the grammar. A helper may fail after
 * removing part of the text, so its callers give up at once instead of trying another form. Dates
 * and clock times count as read only when nothing is left over.
 */
#include "platform/sheets/parse_stored.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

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
  // The view is shortened only after all digits are read, so a failure leaves it as it was.
  // Callers ask for at most four digits, which an int holds.
  int n = 0;
  for (std::size_t i = 0; i < width; ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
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
    // Later digits are still removed, though not counted, so that a zone designator after them
    // comes to the front.
    if (digits < 6) {
      micros = micros * 10 + (text.front() - '0');
      ++digits;
    }
    text.remove_prefix(1);
  }
  // Scales a short fraction up to microseconds: ".5" reads as 5 after one digit, and five more
  // steps make it 500000.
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
  // Hour 24 and second 60 are refused. No lower bound is needed, since take_digits accepts no
  // sign.
  if (*h > 23 || *m > 59 || s > 59) return std::nullopt;
  // The clock is not shifted by the zone: "10:20:30+02:00" stays 10:20:30. Any other remainder is
  // left in the view for the caller to refuse.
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
  // Digits alone do not make a day: 2023-02-29 gets this far and is refused here.
  if (!date.ok()) return std::nullopt;
  return date;
}

// One component of a duration: a number ("," as well as "." before its fraction) and the
// letter of its unit.
struct DurationComponent {
  std::string number;  // with "." before the fraction
  char unit = 0;
};

std::optional<DurationComponent> take_component(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && (is_digit(text[n]) || text[n] == '.' || text[n] == ',')) ++n;
  // A component needs both a number and a unit after it, so "PT5" fails.
  if (n == 0 || n == text.size()) return std::nullopt;
  DurationComponent component{std::string(text.substr(0, n)), text[n]};
  for (char& ch : component.number)
    if (ch == ',') ch = '.';
  text.remove_prefix(n + 1);
  return component;
}

// Microseconds in one of a unit: days and weeks before "T", hours, minutes and seconds after.
std::optional<long double> unit_micros(char unit, bool in_time) {
  // The letter M counts only after "T": PT1M is 60,000,000 microseconds, while P1M is refused, as
  // is P1Y, because months and years have no fixed length.
  if (!in_time && unit == 'D') return 86400e6L;
  if (!in_time && unit == 'W') return 7 * 86400e6L;
  if (in_time && unit == 'H') return 3600e6L;
  if (in_time && unit == 'M') return 60e6L;
  if (in_time && unit == 'S') return 1e6L;
  return std::nullopt;
}

// Whole seconds exactly, and the fraction cut off after its sixth digit.
std::optional<long double> seconds_micros(std::string_view number) {
  const std::size_t dot = number.find('.');
  // The point stays in the fraction because take_fraction expects it at the front.
  std::string_view fraction = dot == std::string_view::npos ? "" : number.substr(dot);
  long double seconds = 0;
  for (const char ch : number.substr(0, dot)) {
    if (!is_digit(ch)) return std::nullopt;
    seconds = seconds * 10 + (ch - '0');
  }
  return seconds * 1e6L + static_cast<long double>(take_fraction(fraction));
}

std::optional<long double> component_micros(const DurationComponent& component, bool in_time) {
  const auto scale = unit_micros(component.unit, in_time);
  if (!scale) return std::nullopt;
  // Seconds bypass the scaling below so that their fraction is cut, not rounded: 4.9999999 gives
  // 4,000,000 + 999,999 microseconds, where scaling and the final rounding would give 5,000,000.
  if (component.unit == 'S') return seconds_micros(component.number);
  char* end = nullptr;
  const long double amount = std::strtold(component.number.c_str(), &end);
  // A lone point, or a second point in the number, stops strtold before the end and fails the
  // component.
  if (end != component.number.c_str() + component.number.size()) return std::nullopt;
  return amount * *scale;
}

}  // namespace

std::optional<CellValue> number_value(std::string_view text) {
  text = trimmed(text);
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  std::size_t digits_from = text.front() == '-' ? 1 : 0;
  const bool plain_integer =
      text.size() > digits_from &&
      text.find_first_not_of("0123456789", digits_from) == std::string_view::npos;
  if (plain_integer) {
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(first, last, n);
    // An integer too large for 64 bits falls through and is read as a real, so 9223372036854775808
    // loses precision instead of failing.
    if (ec == std::errc() && end == last) return CellValue(n);
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return std::nullopt;
  // from_chars leaves v unchanged when out of range, so strtod supplies the value: infinity for
  // 1e999, zero for 1e-999. It needs a terminated string, hence the copy.
  if (ec == std::errc::result_out_of_range) v = std::strtod(std::string(text).c_str(), nullptr);
  return CellValue(v);
}

std::optional<CellValue> iso_datetime_value(std::string_view text) {
  text = trimmed(text);
  // A colon in third place tells a time of day from a date, which has a year digit there.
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

// For "-P1DT2H3M4.5S" the sum is 86,400 + 7,200 + 180 + 4.5 seconds, or 93,784,500,000
// microseconds, and the sign is applied last.
std::optional<microseconds> iso_duration(std::string_view text) {
  text = trimmed(text);
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (!text.starts_with('P')) return std::nullopt;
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
    const auto component = take_component(text);
    if (!component) return std::nullopt;
    const auto micros = component_micros(*component, in_time);
    if (!micros) return std::nullopt;
    total += *micros;
    any = true;
  }
  // "P" and "PT" hold no component and are refused. The limit lies below the largest 64-bit value,
  // about 9.22e18, so the rounding and the negation cannot overflow.
  if (!any || total > 9e18L) return std::nullopt;
  const auto micros = static_cast<long long>(std::llroundl(total));
  return microseconds(negative ? -micros : micros);
}

}  // namespace zorva::platform
