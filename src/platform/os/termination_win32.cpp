// Windows runs a console control handler on a thread of its own: it keeps the records, then
// hands the event on to the default handler, which ends the process.
#include <windows.h>

#include "platform/os/termination.h"
#include "platform/os/termination_state.h"
#include "platform/os/win32_rules.h"

namespace zorva::platform {
namespace {

BOOL WINAPI keep_records_on_console_event(DWORD event) {
  if (!console_event_ends_process(event)) return FALSE;
  keep_records_now();
  return FALSE;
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
