#include <windows.h>

#include "platform/console.h"
#include "platform/win32_rules.h"

namespace zorva::platform {

bool console_is_own_window() {
  DWORD processes[2];
  return console_is_own(::GetConsoleProcessList(processes, 2));
}

}  // namespace zorva::platform
