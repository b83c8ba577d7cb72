/*
 * Keeps bytes in a temporary file that lives as long as its handle. The constructor tries numbered
 * names until one is new. append() reserves a range by advancing size_ and then fills it, and
 * read_at() fetches a range; both pass an explicit offset with each call, so neither depends on
 * where another call left the file position.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/error.h"
#include "platform/os/fs_platform.h"
#include "platform/os/scratch_file.h"

namespace zorva::platform {
namespace {

constexpr std::string_view stored = "cannot be written to the temporary folder";

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED at{};
  // The offset is split into 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

// The user's temporary folder (GetTempPathW), a name of this process's own in it, opened for
// this handle alone and deleted as it closes (FILE_FLAG_DELETE_ON_CLOSE), whatever ends the
// process.
ScratchFile::ScratchFile(const Path& serves) : serves_(serves) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH)
    throw os_error(Failure::cannot_create, serves_, stored, ::GetLastError());
  // Shared by all objects of the process and advanced on each try, so a name already taken is
  // followed by a different one.
  static std::atomic<unsigned> made = 0;
  for (;;) {
    const std::wstring name = std::wstring(folder, length) + L"zorva-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(made++) + L".tmp";
    HANDLE h =
        ::CreateFileW(win32_path(Path(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(h);
      return;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      throw os_error(Failure::cannot_create, serves_, stored, error);
  }
}

ScratchFile::~ScratchFile() {
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::uint64_t ScratchFile::append(std::string_view bytes) {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  // Reserved in one atomic step, so appends on two threads get separate ranges; a write that fails
  // leaves its range counted in size_.
  const std::uint64_t at = size_.fetch_add(bytes.size());
  for (std::uint64_t next = at; !bytes.empty();) {
    DWORD done = 0;
    OVERLAPPED where = at_offset(next);
    // WriteFile takes a 32-bit count, so larger input goes in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(h, bytes.data(), want, &done, &where))
      throw os_error(Failure::cannot_write, serves_, stored, ::GetLastError());
    bytes.remove_prefix(done);
    next += done;
  }
  return at;
}

void ScratchFile::read_at(std::uint64_t offset, char* into, std::size_t size) const {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  while (size > 0) {
    DWORD done = 0;
    OVERLAPPED at = at_offset(offset);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    const bool read = ::ReadFile(h, into, want, &done, &at) != 0;
    // A read that succeeds with 0 bytes would repeat forever, so it ends as an error too.
    if (!read || done == 0)
      throw os_error(Failure::cannot_write, serves_,
                     "cannot be read back from the temporary folder",
                     read ? ERROR_HANDLE_EOF : ::GetLastError());
    into += done;
    size -= done;
    offset += done;
  }
}

}  // namespace zorva::platform
