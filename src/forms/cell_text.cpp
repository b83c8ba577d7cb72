/*
 * Turns a cell value into text, appending to a string the caller owns so that one buffer can serve
 * many fields. append_cell_text picks the form by the value's type and cell_text wraps it;
 * append_field_text differs only in adding nothing for an empty value. The date, clock and
 * duration forms share append_padded for their fixed widths.
 */
#include "forms/cell_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zorva {
namespace {

using namespace std::chrono;

void append_int(std::string& out, std::int64_t n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

// Appends n in at least `width` characters, a sign included, with zeros after the sign.
void append_padded(std::string& out, long long n, int width) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  const auto length = static_cast<int>(end - buf);
  char* digits = buf;
  // The sign counts towards the width: -5 in width 4 has length 2, so it gets two zeros and
  // becomes -005.
  if (n < 0) {
    out += '-';
    ++digits;
  }
  if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(digits, end);
}

// Shortest round-trip digits; fixed notation for 1e-4 <= |v| < 1e16, exponent form otherwise.
void append_real(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "nan";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  const double magnitude = std::fabs(v);
  char buf[40];  // the shortest form in either notation is at most 24 characters here
  // Zero is kept out of the exponent form and ends as 0.0. 1e16 is written 1e+16, while 0.0001
  // stays fixed.
  if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    out.append(buf, end);
    return;
  }
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  const std::string_view fixed(buf, static_cast<std::size_t>(end - buf));
  out += fixed;
  // A whole number keeps its mark as a real: 3.0 comes out of to_chars as 3, which is also the
  // text of the integer 3.
  if (fixed.find('.') == std::string_view::npos) out += ".0";
}

void append_date(std::string& out, const year_month_day& d) {
  append_padded(out, static_cast<int>(d.year()), 4);
  out += '-';
  append_padded(out, static_cast<unsigned>(d.month()), 2);
  out += '-';
  append_padded(out, static_cast<unsigned>(d.day()), 2);
}

// H:MM:SS[.ffffff] of a non-negative time below one day, hours in at least `hour_width` digits.
void append_clock(std::string& out, microseconds t, int hour_width) {
  const long long us = t.count();
  // For 3,725,500,000 microseconds with hour_width 2, secs is 3725 and the text is
  // 01:02:05.500000; without a fraction the point is left out too.
  const long long secs = us / 1'000'000;
  append_padded(out, secs / 3600, hour_width);
  out += ':';
  append_padded(out, secs / 60 % 60, 2);
  out += ':';
  append_padded(out, secs % 60, 2);
  if (us % 1'000'000 != 0) {
    out += '.';
    append_padded(out, us % 1'000'000, 6);
  }
}

void append_duration(std::string& out, microseconds length) {
  // floor rounds down and not towards zero, so the rest handed to append_clock is never negative:
  // minus one second is -1 days and 86,399 seconds, written "-1 day, 23:59:59".
  const auto days = floor<duration<long long, std::ratio<86400>>>(length);
  if (days.count() != 0) {
    append_int(out, days.count());
    out += (days.count() == 1 || days.count() == -1) ? " day, " : " days, ";
  }
  append_clock(out, length - days, 1);
}

}  // namespace

void append_cell_text(std::string& out, const CellValue& value) {
  struct Visitor {
    std::string& out;
    void operator()(std::monostate) const { out += "None"; }
    void operator()(const std::string& text) const { out += text; }
    void operator()(std::int64_t n) const { append_int(out, n); }
    void operator()(double v) const { append_real(out, v); }
    void operator()(bool b) const { out += b ? "True" : "False"; }
    void operator()(const DateTime& t) const {
      // floor keeps the time of day non-negative for moments before the clock's epoch as well.
      const auto day = floor<days>(t);
      append_date(out, year_month_day{day});
      out += ' ';
      append_clock(out, t - day, 2);
    }
    void operator()(const year_month_day& d) const { append_date(out, d); }
    void operator()(const TimeOfDay& t) const { append_clock(out, t.since_midnight, 2); }
    void operator()(const Duration& d) const { append_duration(out, d.length); }
  };
  std::visit(Visitor{out}, value);
}

std::string cell_text(const CellValue& value) {
  std::string out;
  append_cell_text(out, value);
  return out;
}

void append_field_text(std::string& out, const CellValue& value) {
  if (!is_empty(value)) append_cell_text(out, value);
}

}  // namespace zorva
