/*
 * Writes through one Win32 handle to the file's name in part, and moves that name onto the real
 * one at the end. The handle is kept in handle_ as an integer, -1 while none is open, which is
 * also INVALID_HANDLE_VALUE. The constructor or open_again() must have set it before bytes are
 * written, cut or identified. Errors name path_, never the name in part.
 */
#include <windows.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/os/fs_platform.h"
#include "platform/os/output_file.h"

namespace zorva::platform {

OutputFile::OutputFile(const Path& path, Mode mode)
    : path_(path), part_(part_name(path)), mode_(mode) {
  const std::wstring name = win32_path(path_);
  const std::wstring part = win32_path(part_);
  const auto gone = [](DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  };
  if (mode == Mode::append) {
    // With no flags the move fails where the name in part is already taken, instead of replacing
    // that file.
    if (!::MoveFileExW(name.c_str(), part.c_str(), 0))
      throw os_error(Failure::cannot_create, path_, "cannot be created", ::GetLastError());
  } else if (mode == Mode::replace) {
    // The table of that name goes at once: one open in another program is told now, not once
    // the group is read.
    if (!call_on_name([&] { return ::DeleteFileW(name.c_str()) != 0; }) && !gone(::GetLastError()))
      throw os_error(Failure::cannot_create, path_, "cannot be created", ::GetLastError());
  }
  // This run's own name: a file there is never one this run made (CREATE_NEW), nor a link
  // written through (FILE_FLAG_OPEN_REPARSE_POINT). Shared for deletion, so that it can be given
  // its name while open, when the run is ended.
  HANDLE h = ::CreateFileW(part.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, mode == Mode::append ? OPEN_EXISTING : CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw os_error(Failure::cannot_create, path_, "cannot be created", ::GetLastError());
  handle_ = reinterpret_cast<std::intptr_t>(h);
  LARGE_INTEGER end{};
  // GENERIC_WRITE starts at offset 0, so appending needs this seek; the offset it gives is the
  // size: 1000 bytes held, and the next write lands at 1000. A new file leaves `end` at 0.
  if (mode == Mode::append) ::SetFilePointerEx(h, LARGE_INTEGER{}, &end, FILE_END);
  size_at_open_ = static_cast<std::uint64_t>(end.QuadPart);
  buffer_.reserve(buffer_size);
}

void OutputFile::write_all(std::string_view bytes) {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  while (!bytes.empty()) {
    DWORD done = 0;
    // WriteFile counts in a DWORD, which a larger size_t would overflow: 2.5 GiB goes out as 1, 1
    // and 0.5 GiB.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(h, bytes.data(), want, &done, nullptr))
      throw os_error(Failure::cannot_write, path_, "cannot be written", ::GetLastError());
    bytes.remove_prefix(done);
  }
}

void OutputFile::open_again() {
  // With FILE_APPEND_DATA alone each write lands at the end, so no seek is needed; size_at_open_
  // keeps its first value.
  HANDLE h = ::CreateFileW(win32_path(part_).c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw os_error(Failure::cannot_create, path_, "cannot be created", ::GetLastError());
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

void OutputFile::close_handle() {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  // Cleared before the close, so that a throw leaves no stale handle to be closed twice.
  handle_ = -1;
  if (!::CloseHandle(h))
    throw os_error(Failure::cannot_write, path_, "cannot be written", ::GetLastError());
}

void OutputFile::take_own_name() {
  const std::wstring part = win32_path(part_), name = win32_path(path_);
  if (!call_on_name([&] {
        return ::MoveFileExW(part.c_str(), name.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      }))
    throw os_error(Failure::cannot_create, path_, "cannot be created", ::GetLastError());
  named_ = true;
}

bool OutputFile::cut_to(std::uint64_t size) {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts at the file pointer, so the seek comes first, and a failed one cuts nothing.
  // After cut_to(500) the constructor's handle writes on from 500.
  return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
}

FileId OutputFile::id() const {
  return id_of(reinterpret_cast<HANDLE>(handle_)).value_or(FileId{});
}

}  // namespace zorva::platform
