#include "platform/xlsx/typed_cell.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <variant>

#include "platform/text/ascii.h"

namespace zorva::platform {
namespace {

using namespace std::chrono;

constexpr sys_days excel_day_zero = sys_days{year{1899} / December / 30};
// Excel counts 1900-02-29, which never was: its days before 1900-03-01 are one off.
constexpr sys_days first_excel_day = sys_days{year{1900} / March / 1};
constexpr sys_days past_last_excel_day = sys_days{year{10000} / January / 1};
constexpr std::int64_t exact_in_a_double = std::int64_t{1} << 53;

// Whether the workbook's number is this double: the library writes 16 significant digits, which
// some doubles need 17 for (0.30000000000000004). A double that 16 digits or fewer tell apart
// (its shortest form) is told apart by its 16 digits rounded too, which lie nearer to it.
bool written_exactly(double v) {
  char text[40];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
  int digits = 0;
  for (const char* at = text; at != end && *at != 'e'; ++at) digits += *at >= '0' && *at <= '9';
  return digits <= 16;
}

TypedCell date_cell(sys_days day, microseconds time_of_day, TypedCell::Kind kind) {
  if (day < first_excel_day || day >= past_last_excel_day || time_of_day % seconds{1} != 0us)
    return {TypedCell::Kind::text, 0};
  const double days = static_cast<double>((day - excel_day_zero).count());
  return {kind, days + static_cast<double>(duration_cast<seconds>(time_of_day).count()) / 86400.0};
}

// The bytes of the UTF-8 character that begins with `lead` (1 for a byte that begins none).
std::size_t character_bytes(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The library copies every text it is given into room for seven bytes a byte: it takes each for
// one with control characters (it finds one in the nul that ends it), and escapes it so.
constexpr std::size_t library_copy = 7;

}  // namespace

TypedCell typed_cell(const CellValue& value) {
  struct Visitor {
    TypedCell operator()(std::monostate) const { return {}; }
    TypedCell operator()(const std::string& text) const {
      return {text.empty() ? TypedCell::Kind::blank : TypedCell::Kind::text, 0};
    }
    TypedCell operator()(std::int64_t n) const {
      if (n > exact_in_a_double || n < -exact_in_a_double) return {TypedCell::Kind::text, 0};
      return {TypedCell::Kind::number, static_cast<double>(n)};
    }
    TypedCell operator()(double v) const {
      if (!std::isfinite(v) || !written_exactly(v)) return {TypedCell::Kind::text, 0};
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

std::string excel_text(std::string_view text, std::size_t most_units, std::size_t most_bytes,
                       bool& cut, std::size_t& held) {
  std::string out;
  std::size_t units = 0, characters = 0;
  cut = false;
  held = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t bytes =
        std::min(character_bytes(static_cast<unsigned char>(text[at])), text.size() - at);
    const bool escape = ooxml_escape_at(text, at) >= 0;
    // A control character but tab and line feed, which XML cannot hold as it is (a carriage
    // return, read back, would be a line feed), as Excel's escape of it: "_x000D_". Escaped here,
    // not by the library, which allocates for it unchecked.
    const unsigned char first = static_cast<unsigned char>(text[at]);
    const bool control = first < 0x20 && first != '\t' && first != '\n';
    // "_x005F_" in place of "_", then "x..."; the library counts the escaped text's characters.
    const std::size_t written = escape || control ? 7 : bytes;
    units += bytes == 4 ? 2 : 1;
    characters += escape || control ? 7 : 1;
    if (units > most_units || characters > most_units ||
        held + library_copy * written > most_bytes) {
      cut = true;
      break;
    }
    if (escape) {
      out += "_x005F_";
    } else if (control) {
      constexpr char hex[] = "0123456789ABCDEF";
      out += "_x00";
      out += hex[first >> 4];
      out += hex[first & 0xF];
      out += '_';
    } else {
      out.append(text.substr(at, bytes));
    }
    held += library_copy * written;
    at += bytes;
  }
  return out;
}

std::size_t shown_length(std::string_view text) {
  std::size_t length = 0;
  for (std::size_t at = 0; at < text.size();
       at += character_bytes(static_cast<unsigned char>(text[at])))
    ++length;
  return length;
}

}  // namespace zorva::platform
