#include "platform/text/byte_literal.h"

#include <algorithm>

namespace zorva::platform {
namespace {

void append_escaped(std::string& out, std::string_view bytes, char quote) {
  static constexpr char hex[] = "0123456789abcdef";
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\\' || (quote != 0 && ch == quote)) {
      out += '\\';
      out += ch;
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte >= 0x7f) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    } else {
      out += ch;
    }
  }
}

// The length of the well-formed UTF-8 character at the start of bytes (RFC 3629: no overlong
// form, no surrogate, nothing past U+10FFFF), or 0.
std::size_t utf8_length(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return length;
}

// The code point of the well-formed character of `length` bytes at the start of bytes.
char32_t code_point(std::string_view bytes, std::size_t length) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  char32_t point = at(0) & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (at(i) & 0x3F);
  return point;
}

// Characters that change how a line shows rather than show themselves: the C1 controls, the
// bidirectional marks, embeddings, overrides and isolates, and the line and paragraph
// separators, which some editors take for line ends (Unicode 15, chapter 23 and UAX #9).
bool changes_how_a_line_shows(char32_t point) {
  return (point >= 0x80 && point <= 0x9F) || point == 0x061C || point == 0x200E ||
         point == 0x200F || point == 0x2028 || point == 0x2029 ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string utf8_escaped(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    std::size_t length = 1;
    if (byte >= 0x80 && (length = utf8_length(bytes)) > 0) {
      if (changes_how_a_line_shows(code_point(bytes, length)))
        append_escaped(out, bytes.substr(0, length), 0);
      else
        out.append(bytes.substr(0, length));
    } else if (byte == '\\' || (byte >= 0x20 && byte < 0x7f))
      out += bytes.front();
    else
      append_escaped(out, bytes.substr(0, 1), 0);
    bytes.remove_prefix(std::max<std::size_t>(length, 1));
  }
  return out;
}

std::string byte_literal(std::string_view bytes) {
  const bool apostrophe = bytes.find('\'') != std::string_view::npos;
  const bool double_quote = bytes.find('"') != std::string_view::npos;
  const char quote = apostrophe && !double_quote ? '"' : '\'';
  std::string out = "b";
  out += quote;
  append_escaped(out, bytes, quote);
  out += quote;
  return out;
}

std::string ascii_escaped(std::string_view bytes) {
  std::string out;
  append_escaped(out, bytes, 0);
  return out;
}

}  // namespace zorva::platform
