// Windows runs a console control handler on a thread of its own: it keeps the records, says
// that the run was interrupted, and ends the process.
#include <windows.h>

#include "platform/os/termination.h"
#include "platform/os/termination_state.h"
#include "platform/os/win32_rules.h"

namespace zorva::platform {
namespace {

// Ends the process itself, with the status Windows gives an interrupted program, rather than
// leave it to the default handler (see console_event_exit_status). TerminateProcess: the run's
// thread may hold any lock of the C library when it is stopped, and its records are out.
BOOL WINAPI keep_records_on_console_event(DWORD event) {
  if (!console_event_ends_process(event)) return FALSE;
  keep_records_now();
  ::TerminateProcess(::GetCurrentProcess(), console_event_exit_status(event));
  return TRUE;
}

}  // namespace

void start_watch() {
  ::SetConsoleCtrlHandler(keep_records_on_console_event, TRUE);
}

void stop_watch() {
  ::SetConsoleCtrlHandler(keep_records_on_console_event, FALSE);
}

void write_notice(std::string_view line) {
  const std::string text = std::string(line) + "\r\n";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

bool start_without_ending_signals(const std::function<bool()>& start) {
  return start();
}

}  // namespace zorva::platform
