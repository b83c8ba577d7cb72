// libFuzzer target: cell_text of values made from the input, and CSV records of the texts, which
// must read back as the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/cell_text.h"
#include "platform/text/csv_writer.h"

namespace {

using namespace std::chrono;

// The fields of one record as a CSV reader sees them.
std::vector<std::string> read_record(std::string_view record) {
  // Splits one record by toggling between quoted and plain text, so `a,"b"",c"` with its line end
  // gives the two fields `a` and `b",c`. A bare line end reads as no fields at all, so a single
  // empty field must be written some other way to come back as one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  if (record == "\r\n") return {};
  if (record.size() < 2 || !record.ends_with("\r\n")) std::abort();
  record.remove_suffix(2);
  for (std::size_t i = 0; i < record.size(); ++i) {
    const char ch = record[i];
    if (quoted) {
      // A doubled quote has to be tested before a closing one, and the extra step skips its second
      // half.
      if (ch == '"' && i + 1 < record.size() && record[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        fields.back() += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      fields.emplace_back();
    } else {
      fields.back() += ch;
    }
  }
  if (quoted) std::abort();
  return fields;
}

// Reads a value from the front of the input and moves past it. When fewer bytes are left than the
// type needs, the rest stay zero, so a short input still gives a value.
template <typename T>
T take(const std::uint8_t*& data, std::size_t& size) {
  T value{};
  const std::size_t n = std::min(size, sizeof value);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

// Each round takes a kind byte and then that kind's own bytes, so the input always shrinks and the
// loop ends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields;
  while (size > 0) {
    const auto kind = take<std::uint8_t>(data, size) % 9;
    zorva::CellValue value;
    switch (kind) {
      case 0:
        break;
      case 1: {
        // `min` holds `size` by reference and so compares against what is left after the length
        // byte: a length of 200 with 5 bytes left gives 5.
        const std::size_t n = std::min<std::size_t>(take<std::uint8_t>(data, size), size);
        value = std::string(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        break;
      }
      case 2:
        value = take<std::int64_t>(data, size);
        break;
      case 3:
        value = take<double>(data, size);
        break;
      case 4:
        value = take<std::uint8_t>(data, size) % 2 == 0;
        break;
      case 5: {
        // Days within years 1 to 9999, as the readers give them.
        const auto us = take<std::int64_t>(data, size);
        const std::int64_t first = -719162LL * 86'400'000'000LL;
        const std::int64_t span = 3'652'059LL * 86'400'000'000LL;
        // The remainder is taken unsigned because a negative one would fall before the first day.
        value = zorva::DateTime(
            microseconds(first + static_cast<std::int64_t>(static_cast<std::uint64_t>(us) % span)));
        break;
      }
      case 6: {
        const auto d = take<std::uint32_t>(data, size) % 3'652'059;
        value = year_month_day(sys_days(days(d - 719'162)));
        break;
      }
      case 7:
        value = zorva::TimeOfDay{microseconds(take<std::uint64_t>(data, size) % 86'400'000'000ULL)};
        break;
      case 8:
        // The signed remainder keeps durations of both signs, and the bound itself still fits in
        // 64 bits.
        value = zorva::Duration{
            microseconds(take<std::int64_t>(data, size) % (100'000'000LL * 86'400'000'000LL))};
        break;
    }
    fields.push_back(zorva::is_empty(value) ? std::string() : zorva::cell_text(value));
  }
  std::string record;
  zorva::platform::append_csv_record(record, fields);
  if (read_record(record) != fields) std::abort();
  return 0;
}
