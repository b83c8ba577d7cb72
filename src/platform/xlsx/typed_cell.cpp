#include "platform/xlsx/typed_cell.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <variant>

namespace zorva::platform {
namespace {

using namespace std::chrono;

constexpr sys_days excel_day_zero = sys_days{year{1899} / December / 30};
// Excel counts 1900-02-29, which never was: its days before 1900-03-01 are one off.
constexpr sys_days first_excel_day = sys_days{year{1900} / March / 1};
constexpr sys_days past_last_excel_day = sys_days{year{10000} / January / 1};
// Excel keeps a number's first 15 significant digits, and shows no more.
constexpr int excel_digits = 15;
constexpr std::int64_t whole_in_excel = 999'999'999'999'999;

// Excel's numbers, but 0, lie between these in magnitude, as Microsoft gives Excel's limits.
constexpr double least_in_excel = 2.2251e-308, most_in_excel = 9.99999999999999e307;

// Whether Excel keeps the double whole: within its range, and its shortest form, which gives it
// back, has no more digits than Excel keeps.
bool kept_whole(double v) {
  if (v != 0 && (std::abs(v) < least_in_excel || std::abs(v) > most_in_excel)) return false;
  char text[40];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
  int digits = 0;
  for (const char* at = text; at != end && *at != 'e'; ++at) digits += *at >= '0' && *at <= '9';
  return digits <= excel_digits;
}

TypedCell date_cell(sys_days day, microseconds time_of_day, TypedCell::Kind kind) {
  if (day < first_excel_day || day >= past_last_excel_day || time_of_day % seconds{1} != 0us)
    return {TypedCell::Kind::text, 0};
  const double days = static_cast<double>((day - excel_day_zero).count());
  return {kind, days + static_cast<double>(duration_cast<seconds>(time_of_day).count()) / 86400.0};
}

}  // namespace

TypedCell typed_cell(const CellValue& value) {
  struct Visitor {
    TypedCell operator()(std::monostate) const { return {}; }
    TypedCell operator()(const std::string& text) const {
      return {text.empty() ? TypedCell::Kind::blank : TypedCell::Kind::text, 0};
    }
    TypedCell operator()(std::int64_t n) const {
      if (n > whole_in_excel || n < -whole_in_excel) return {TypedCell::Kind::text, 0};
      return {TypedCell::Kind::number, static_cast<double>(n)};
    }
    TypedCell operator()(double v) const {
      if (!std::isfinite(v) || !kept_whole(v)) return {TypedCell::Kind::text, 0};
      return {TypedCell::Kind::number, v};
    }
    // A boolean the record keeps as one (its first field; the others are 1 or 0 already) shows as
    // True or False in the table: as that text.
    TypedCell operator()(bool) const { return {TypedCell::Kind::text, 0}; }
    TypedCell operator()(const DateTime& t) const {
      const auto day = floor<days>(t);
      return date_cell(day, t - day, TypedCell::Kind::date_time);
    }
    TypedCell operator()(const year_month_day& d) const {
      if (!d.ok()) return {TypedCell::Kind::text, 0};
      return date_cell(sys_days{d}, 0us, TypedCell::Kind::date);
    }
    TypedCell operator()(const TimeOfDay& t) const {
      if (t.since_midnight < 0us || t.since_midnight >= days{1} ||
          t.since_midnight % seconds{1} != 0us)
        return {TypedCell::Kind::text, 0};
      return {TypedCell::Kind::time,
              static_cast<double>(duration_cast<seconds>(t.since_midnight).count()) / 86400.0};
    }
    TypedCell operator()(const Duration&) const { return {TypedCell::Kind::text, 0}; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace zorva::platform
