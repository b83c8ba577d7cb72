/*
 * Converts paths to and from the extended-length form and words the progress title, by plain
 * string work without a call to Windows.
 */
#include "platform/os/win32_rules.h"

#include <algorithm>

namespace zorva::platform {
namespace {

bool is_separator(wchar_t ch) {
  return ch == L'\\' || ch == L'/';
}

bool has_drive(std::wstring_view path) {
  return path.size() >= 3 &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && is_separator(path[2]);
}

}  // namespace

std::wstring extended_length_path(std::wstring_view path) {
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return std::wstring(path);
  std::wstring extended;
  if (has_drive(path)) {
    extended = L"\\\\?\\";
  } else if (path.size() > 2 && is_separator(path[0]) && is_separator(path[1]) &&
             !is_separator(path[2])) {
    extended = L"\\\\?\\UNC";
    // One of the two leading separators goes and the other joins the prefix: \\server\share gives
    // \\?\UNC and \server\share.
    path.remove_prefix(1);
  } else {
    return std::wstring(path);
  }
  extended += path;
  std::replace(extended.begin(), extended.end(), L'/', L'\\');
  return extended;
}

std::wstring user_path(std::wstring_view path) {
  // Tested before the shorter prefix, which it contains. Taking off seven characters leaves the
  // backslash after UNC, so \\?\UNC\server\a becomes \\server\a.
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + std::wstring(path.substr(7));
  if (path.starts_with(L"\\\\?\\")) return std::wstring(path.substr(4));
  return std::wstring(path);
}

std::optional<std::string> count_title(std::uint64_t read, std::uint64_t total) {
  if (total == 0) return std::nullopt;
  return "zorva-agregace: " + std::to_string(std::min(read, total)) + " / " + std::to_string(total);
}

}  // namespace zorva::platform
