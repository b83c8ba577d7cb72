// Letter case as file formats and file names compare it: ASCII letters only, whatever the
// locale.
#pragma once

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

}  // namespace zorva::platform
