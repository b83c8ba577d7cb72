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

}  // namespace zorva::platform
