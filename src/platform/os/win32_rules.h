#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

// Decisions of the Windows platform layer that Wine cannot show, taken from Microsoft's
// documentation of the Win32 file and console functions. Plain functions over plain values, so
// that they are tested on every platform.

namespace zorva::platform {

/// Whether the walk enters a folder that is a reparse point with this tag (WIN32_FIND_DATAW's
/// dwReserved0). Name surrogates (symbolic links, junctions, mount points) name another place
/// and are not entered; neither is a tag of 0, which Wine gives a Linux link to a folder. Every
/// other tag marks storage of the folder itself (cloud files on demand, deduplication, ...) and
/// the folder is walked.
constexpr bool enters_reparse_folder(std::uint32_t tag) {
  constexpr std::uint32_t name_surrogate = 0x20000000;  // IsReparseTagNameSurrogate
  return tag != 0 && (tag & name_surrogate) == 0;
}

/// Whether the console belongs to this program alone, given how many processes
/// GetConsoleProcessList counts on it: 1 when Windows opened a console window for it (a
/// double-click in Explorer); more when it was started from cmd, PowerShell or a script, which
/// share their console; 0 when it has no console at all.
constexpr bool console_is_own(std::uint32_t attached_processes) {
  return attached_processes == 1;
}

/// The extended-length form of an absolute path, which every Win32 file function takes as it
/// stands: no limit of 260 characters (MAX_PATH), and no clean-up that would strip a dot or a
/// space ending a name. C:\a becomes \\?\C:\a, \\server\share\a becomes \\?\UNC\server\share\a;
/// a path already in that form, a device path (\\.\) and a path that is not absolute are left
/// as they are. Forward slashes become backslashes, since the extended form takes every
/// character literally.
std::wstring extended_length_path(std::wstring_view path);

/// A path as the user knows it: the extended-length prefix (\\?\ or \\?\UNC\) taken off.
std::wstring user_path(std::wstring_view path);

/// Whether the walk passes over, in silence, a folder that it cannot list for this Windows error:
/// access denied, and a folder that vanished (file or path not found) or is no longer a folder
/// (ERROR_DIRECTORY). Any other error (the network, the disk, memory) would leave forms out
/// unseen: it ends the run.
constexpr bool passes_over_unlisted_folder(std::uint32_t error) {
  constexpr std::uint32_t file_not_found = 2, path_not_found = 3, access_denied = 5,
                          not_a_folder = 267;
  return error == file_not_found || error == path_not_found || error == access_denied ||
         error == not_a_folder;
}

/// Whether a console control event (SetConsoleCtrlHandler) ends the process, so that the records
/// gathered are to be written out first: Ctrl+C and Ctrl+Break (their default handler calls
/// ExitProcess), the console window closed, the user logging off and the system shutting down
/// (the process is ended when its handlers return, or a few seconds after the event).
constexpr bool console_event_ends_process(std::uint32_t event) {
  constexpr std::uint32_t ctrl_c = 0, ctrl_break = 1, close = 2, logoff = 5, shutdown = 6;
  return event == ctrl_c || event == ctrl_break || event == close || event == logoff ||
         event == shutdown;
}

/// Whether a call on a file's name (DeleteFile, MoveFileEx onto it) that failed with `error`
/// (GetLastError) is worth making again, the `attempt`th time after the first: where another run
/// at once deletes or replaces the file of that name, it is pending deletion until that run's
/// handle closes, within moments, and meanwhile every call on the name fails with
/// ERROR_ACCESS_DENIED ("DeleteFile": the file "is marked for deletion on close"; "subsequent calls
/// to CreateFile to open the file fail with ERROR_ACCESS_DENIED"). Ten times more, 20 ms apart; a
/// name denied for want of rights is told after them.
constexpr bool worth_calling_again(std::uint32_t error, int attempt) {
  constexpr std::uint32_t access_denied = 5;
  return error == access_denied && attempt <= 10;
}

/// The kind of a file call's failure of `kind` for a Windows error (GetLastError, winerror.h):
/// an output file held open by another program (ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION:
/// a table open in Excel, which shares it with no one), as it is made or an earlier run's is
/// removed, is told so, and so is a form so held; a
/// form denied (ERROR_ACCESS_DENIED) or gone (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND); a full
/// disk (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL) where a file is written or made.
constexpr Failure refined_file_failure(Failure kind, std::uint32_t error) {
  constexpr std::uint32_t file_not_found = 2, path_not_found = 3, access_denied = 5,
                          sharing_violation = 32, lock_violation = 33, handle_disk_full = 39,
                          disk_full = 112;
  const bool held = error == sharing_violation || error == lock_violation;
  if (kind == Failure::cannot_open) {
    if (held) return Failure::open_elsewhere;
    if (error == access_denied) return Failure::no_access;
    if (error == file_not_found || error == path_not_found) return Failure::gone;
  }
  // A table, a report or the workbook that another program holds, as it is made or as an
  // earlier run's is removed (DeleteFile fails so on a file open without FILE_SHARE_DELETE, as
  // Excel opens a workbook).
  if ((kind == Failure::cannot_create || kind == Failure::cannot_remove) && held)
    return Failure::output_open_elsewhere;
  if ((kind == Failure::cannot_write || kind == Failure::cannot_create) &&
      (error == disk_full || error == handle_disk_full))
    return Failure::disk_full;
  return kind;
}

/// Whether a run that a console event ended may wait for Enter after its notice, where the
/// console window is its own (a double-click opened it), so that the coordinator reads the notice
/// before the window closes: after Ctrl+C and Ctrl+Break, which leave the window; never once the
/// window is being closed, or the user logs off or the system shuts down, where Windows ends the
/// process a few seconds after the event ("HandlerRoutine callback function": 5 s for a close,
/// and a timeout for log-off and shut-down).
constexpr bool console_event_leaves_window(std::uint32_t event) {
  constexpr std::uint32_t ctrl_c = 0, ctrl_break = 1;
  return event == ctrl_c || event == ctrl_break;
}

/// The exit status of a run that a console event ended, once its records are kept: what Windows'
/// own default handler gives a process that Ctrl+C or Ctrl+Break ends, STATUS_CONTROL_C_EXIT
/// (ExitProcess from the default handler, "CTRL+C and CTRL+BREAK Signals"; cmd shows it as
/// -1073741510), for every event that ends the process. Wine's default handler ends it with 0,
/// which would report an interrupted run as a success: the handler ends the process itself.
constexpr std::uint32_t console_event_exit_status(std::uint32_t event) {
  constexpr std::uint32_t status_control_c_exit = 0xC000013A;
  return console_event_ends_process(event) ? status_control_c_exit : 0;
}

/// Whether a failed write (GetLastError) went to a pipe that nobody reads any more: the reader
/// has closed its end (ERROR_NO_DATA, "the pipe is being closed"), is gone (ERROR_BROKEN_PIPE)
/// or was never there (ERROR_PIPE_NOT_CONNECTED).
constexpr bool is_broken_pipe(std::uint32_t error) {
  constexpr std::uint32_t broken_pipe = 109, no_data = 232, not_connected = 233;
  return error == broken_pipe || error == no_data || error == not_connected;
}

/// The console window's title while a run reads its forms (SetConsoleTitleW), so that a window
/// that shows paths scrolling past also shows how far the run is: "zorva-agregace: 123 / 1000";
/// none (the title left as it is) for a run without forms. The title is given back when the run
/// ends.
std::optional<std::string> count_title(std::uint64_t read, std::uint64_t total);

}  // namespace zorva::platform
