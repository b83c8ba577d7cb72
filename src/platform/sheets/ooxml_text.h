#pragma once

#include <string>
#include <string_view>

namespace zorva::platform {

/// A workbook's text with its escapes decoded. Strings in a workbook write characters that XML
/// cannot hold as _xHHHH_, a UTF-16 code unit in hexadecimal (ECMA-376 Part 1, 22.9.2.19), a
/// surrogate pair as two escapes; _x005F_ escapes the underscore itself. A lone surrogate
/// becomes U+FFFD.
std::string ooxml_decoded(std::string_view text);

}  // namespace zorva::platform
