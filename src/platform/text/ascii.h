// Letter case as file formats and file names compare it: ASCII letters only, whatever the
// locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorva::platform {

constexpr char ascii_lower(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

inline std::string ascii_lowered(std::string_view text) {
  std::string lowered(text);
  for (char& ch : lowered) ch = ascii_lower(ch);
  return lowered;
}

/// The value of a hexadecimal digit, or -1.
constexpr int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

/// The UTF-16 code unit of a workbook text's escape _xHHHH_ at text[i] (how a workbook writes a
/// character XML cannot hold; ECMA-376 Part 1, 22.9.2.19), or -1: what a reader decodes, and a
/// writer escapes where a text holds it as it is.
constexpr long ooxml_escape_at(std::string_view text, std::size_t i) {
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
  long unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int h = hex_value(text[k]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

/// A text from a file as a cause or a report holds it: whole where it has at most `most` bytes,
/// else its first bytes up to `most`, cut where a UTF-8 character begins, and "…".
inline std::string bounded_text(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t cut = most;
  // Back to the first byte of a character: never more than three continuation bytes.
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++back)
    --cut;
  std::string bounded(text.substr(0, cut));
  bounded += "\xE2\x80\xA6";
  return bounded;
}

/// A value from a file as a cause quotes it: `"text"`, or where it is long, its first 40 bytes
/// and its length: `"1234…" (8388608 bytes)`.
inline std::string quoted_value(std::string_view value) {
  constexpr std::size_t quoted = 40;
  std::string text(1, '"');
  text += bounded_text(value, quoted);
  text += '"';
  if (value.size() > quoted) {
    text += " (";
    text += std::to_string(value.size());
    text += " bytes)";
  }
  return text;
}

}  // namespace zorva::platform
