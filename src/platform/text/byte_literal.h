#pragma once

#include <string>
#include <string_view>

namespace zorva::platform {

/// The bytes written as a byte-string literal, b'...', in printable ASCII.
std::string byte_literal(std::string_view bytes);

/// The bytes with everything outside printable ASCII escaped as in byte_literal, unquoted.
std::string ascii_escaped(std::string_view bytes);

/// The bytes as UTF-8 text: well-formed characters as they stand; control characters (C0 and
/// C1), characters that change how a line shows (bidirectional marks and overrides, line and
/// paragraph separators) and bytes that are not UTF-8 escaped as byte_literal escapes them (\n,
/// \t, \r, \xNN, each byte of such a character); a backslash stays one.
std::string utf8_escaped(std::string_view bytes);

}  // namespace zorva::platform
