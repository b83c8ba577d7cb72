#pragma once

#include <string>
#include <string_view>

namespace zorva::platform {

/// The bytes written as a byte-string literal, b'...', in printable ASCII.
std::string byte_literal(std::string_view bytes);

/// The bytes with everything outside printable ASCII escaped as in byte_literal, unquoted.
std::string ascii_escaped(std::string_view bytes);

}  // namespace zorva::platform
