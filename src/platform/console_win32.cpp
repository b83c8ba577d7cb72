#include <windows.h>

#include "platform/console.h"
#include "platform/win32_rules.h"

namespace zorva::platform {

// A Windows program's files never take the place of its standard handles, and a write to a
// closed pipe fails (ERROR_NO_DATA) without a signal.
void prepare_standard_streams() {}

bool console_is_own_window() {
  DWORD processes[2];
  return console_is_own(::GetConsoleProcessList(processes, 2));
}

}  // namespace zorva::platform
