/*
 * Writes bytes as printable ASCII through one escaping loop, which the quoted and the unquoted
 * form share; a quote of 0 tells it that there is none.
 */
#include "platform/byte_literal.h"

namespace zorva::platform {
namespace {

void append_escaped(std::string& out, std::string_view bytes, char quote) {
  static constexpr char hex[] = "0123456789abcdef";
  for (char ch : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative, so the range test and the shift
    // need the unsigned value.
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

}  // namespace

std::string byte_literal(std::string_view bytes) {
  const bool apostrophe = bytes.find('\'') != std::string_view::npos;
  const bool double_quote = bytes.find('"') != std::string_view::npos;
  // Double quotes are used only where they save escaping: it's becomes b"it's", but text with both
  // kinds keeps apostrophes outside and escapes those within.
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
