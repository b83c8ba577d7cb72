// Windows runs a console control handler on a thread of its own: it records the request, wakes
// the run, and gives the run's thread the bound to end the process itself before it ends it.
#include <windows.h>

#include "platform/os/termination.h"
#include "platform/os/termination_state.h"
#include "platform/os/win32_rules.h"

namespace zorva::platform {
namespace {

BOOL WINAPI on_console_event(DWORD event) {
  if (!console_event_ends_process(event)) return FALSE;
  record_end_request(static_cast<int>(event) + 1);  // a code is never 0: Ctrl+C is event 0
  act_on_end_request();
  return TRUE;
}

}  // namespace

void start_watch() {
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void stop_watch() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
}

bool request_leaves_window(int code) {
  return console_event_leaves_window(static_cast<std::uint32_t>(code - 1));
}

// Ends the process itself, with the status Windows gives an interrupted program, rather than
// leave it to the default handler (see console_event_exit_status). TerminateProcess: another
// thread may hold any lock of the C library when it is stopped, and the records are out.
void end_process_by(int code) {
  ::TerminateProcess(::GetCurrentProcess(),
                     console_event_exit_status(static_cast<std::uint32_t>(code - 1)));
  ::ExitProcess(console_event_exit_status(static_cast<std::uint32_t>(code - 1)));
}

void write_notice(std::string_view line) {
  const std::string text = std::string(line) + "\r\n";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

}  // namespace zorva::platform
