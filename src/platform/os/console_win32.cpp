#include <windows.h>

#include <cstring>

#include "platform/os/console.h"
#include "platform/os/win32_rules.h"

namespace zorva::platform {

// A Windows program's files never take the place of its standard handles, and a write to a
// closed pipe fails (ERROR_NO_DATA) without a signal.
void prepare_standard_streams() {}

// The C library maps a write to a pipe without a reader (ERROR_NO_DATA) to EINVAL; the
// system's own error tells.
std::string output_failure_cause(int error_number) {
  if (is_broken_pipe(::GetLastError())) return "Broken pipe";
  return std::strerror(error_number);
}

bool console_is_own_window() {
  DWORD processes[2];
  return console_is_own(::GetConsoleProcessList(processes, 2));
}

CountInTitle::CountInTitle(std::uint64_t total) : total_(total) {
  if (!count_title(0, total_)) return;
  wchar_t title[1024];
  const DWORD length = ::GetConsoleTitleW(title, 1024);
  if (length > 0) before_.assign(title, length);
}

CountInTitle::~CountInTitle() {
  if (!before_.empty()) ::SetConsoleTitleW(before_.c_str());
}

void CountInTitle::show(std::uint64_t read) {
  if (before_.empty()) return;  // no console of a title, or no forms
  const auto title = count_title(read, total_);
  if (title) ::SetConsoleTitleW(std::wstring(title->begin(), title->end()).c_str());
}

}  // namespace zorva::platform
