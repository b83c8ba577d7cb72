/*
 * Walks folders, reads files whole, removes them and tells their identity through the
 * wide-character Windows calls. Paths pass through win32_path on their way into a file call, while
 * those given to visitors and named in errors keep the form they came in. Names leave as UTF-8 and
 * come back through path_from_bytes. The system's error lives in GetLastError, which a later call
 * may overwrite, so the walk takes it before it closes its search. Which folders to pass over or
 * enter, and which calls to repeat, is decided by rule functions given the error or the reparse
 * tag.
 */
#include <windows.h>

#include <vector>

#include "platform/error.h"
#include "platform/os/fs.h"
#include "platform/os/fs_platform.h"
#include "platform/os/win32_rules.h"

namespace zorva::platform {

// Causes in plain ASCII words for the errors a run meets; the system's own texts would come in
// the language of the installation.
Failure refined_failure(Failure kind, std::uint32_t error) {
  return refined_file_failure(kind, error);
}

// An error without words of its own keeps its number, so that it can be looked up: 1450 gives
// "cannot be read (Windows error 1450)".
std::string os_cause(std::string_view what, std::uint32_t error) {
  std::string cause(what);
  cause += " (";
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      cause += "no such file or folder";
      break;
    case ERROR_ACCESS_DENIED:
      cause += "access denied";
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      cause += "the file is open in another program";
      break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      cause += "a file of that name exists";
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      cause += "the disk is full";
      break;
    case ERROR_WRITE_PROTECT:
      cause += "the disk is write-protected";
      break;
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
      cause += "the network drive is not reachable";
      break;
    case ERROR_DIRECTORY:
      cause += "not a folder";
      break;
    default:
      cause += "Windows error " + std::to_string(error);
      break;
  }
  cause += ')';
  return cause;
}

namespace {

std::string utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  // Given no buffer, the first call returns the bytes needed, and the second fills them. The
  // length is passed, so no terminating null is counted: one wide "é" gives a size of 2. Empty
  // text has returned by now, as the call fails on a length of zero.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size,
                        nullptr, nullptr);
  return bytes;
}

std::wstring wide(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                        size);
  return text;
}

}  // namespace

// Every file call takes the extended-length form of the path: no 260-character limit, and no
// clean-up that strips a dot or a space ending a name. The paths the run keeps and shows are the
// user's.
std::wstring win32_path(const Path& path) {
  return extended_length_path(path.native());
}

namespace {

void walk_folder(const Path& folder, bool top, const std::function<void(const Path&)>& visit) {
  std::vector<Path> subfolders;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = win32_path(folder / L"*");
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // No name matches: a folder without entries (a drive root has not even "." and "..").
    if (error == ERROR_FILE_NOT_FOUND || (!top && passes_over_unlisted_folder(error))) return;
    throw os_error(Failure::cannot_list, folder, "cannot be listed", error);
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // dwReserved0 holds the reparse tag just when the reparse attribute is set, so it is looked at
    // after that test. A link to a file lacks the directory attribute and is visited as a file.
    const DWORD attributes = found.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      visit(folder / name);
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
               enters_reparse_folder(found.dwReserved0)) {
      subfolders.push_back(folder / name);
    }
  } while (::FindNextFileW(search, &found));
  // FindNextFileW returns false at the end and on a failure alike; the error tells which, and is
  // taken before FindClose can change it.
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  if (error != ERROR_NO_MORE_FILES)
    throw os_error(Failure::cannot_list, folder, "cannot be listed", error);
  for (const Path& sub : subfolders) walk_folder(sub, false, visit);
}

// Closes a handle at the end of its scope. It may hold INVALID_HANDLE_VALUE, so a failed open is
// tested for after the object is made.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

}  // namespace

const std::string_view text_line_end = "\r\n";

Path current_directory() {
  // Without a buffer the call returns the size with the terminating null, and with one the length
  // without it: 9, then 8, for "C:\forms". A length that is not below the size means the folder
  // changed to a longer one in between, and counts as a failure.
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring cwd(size, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(size, cwd.data());
  if (length == 0 || length >= size)
    throw os_error(Failure::no_working_folder, std::nullopt, "cannot determine the working folder",
                   ::GetLastError());
  cwd.resize(length);
  return Path(user_path(cwd));
}

void walk_files(const Path& root, const std::function<void(const Path&)>& visit) {
  walk_folder(root, true, visit);
}

void remove_left_over_files(const Path& folder,
                            const std::function<bool(std::string_view name)>& left_over) {
  FILETIME now_time;
  ::GetSystemTimeAsFileTime(&now_time);
  const auto ticks = [](const FILETIME& t) {
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  };
  const std::uint64_t hour = 3600ull * 10'000'000;  // in the 100 ns of a FILETIME
  for (const std::string& name : file_names_in(folder)) {
    if (!left_over(name)) continue;
    const std::wstring path = win32_path(folder / path_from_bytes(name));
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
        ticks(data.ftLastWriteTime) + hour < ticks(now_time))
      ::DeleteFileW(path.c_str());
  }
}

std::string path_bytes(const Path& path) {
  return utf8(path.native());
}

std::string file_name_bytes(const Path& path) {
  return utf8(path.filename().native());
}

Path path_from_bytes(std::string_view bytes) {
  return Path(wide(bytes));
}

FileBytes read_whole_file(const Path& path, std::uint64_t most_bytes,
                          const std::function<void(std::uint64_t size)>& before_reading) {
  // Sharing reads, writes and deletes lets the open succeed while another program writes the file,
  // if that program shares it too, and keeps others from being locked out during the read.
  Handle file{::CreateFileW(win32_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_TOO_MANY_OPEN_FILES)
    throw OutOfDescriptors(
        os_error(Failure::cannot_open, path, "cannot be opened", ERROR_TOO_MANY_OPEN_FILES));
  if (file.h == INVALID_HANDLE_VALUE)
    throw os_error(Failure::cannot_open, path, "cannot be opened", ::GetLastError());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.h, &size))
    throw os_error(Failure::cannot_read, path, "cannot be read", ::GetLastError());
  if (static_cast<std::uint64_t>(size.QuadPart) > most_bytes)
    throw Error(Failure::too_large, path,
                too_large_for_a_form(static_cast<std::uint64_t>(size.QuadPart)));
  if (before_reading) before_reading(static_cast<std::uint64_t>(size.QuadPart));  // no more read
  FileBytes bytes(static_cast<std::size_t>(size.QuadPart));
  std::size_t total = 0;
  // The buffer has the size the file had when asked, so bytes added since stay unread, and a file
  // cut short ends the loop with a read of nothing. ReadFile counts in 32 bits, hence steps of at
  // most 1 GiB: 2.5 GiB take at least three.
  while (total < bytes.capacity()) {
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>(bytes.capacity() - total, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(file.h, bytes.data() + total, want, &got, nullptr))
      throw os_error(Failure::cannot_read, path, "cannot be read", ::GetLastError());
    if (got == 0) break;
    total += got;
  }
  bytes.set_size(total);
  return bytes;
}

void create_folder(const Path& path) {
  // Something of that name (a folder another run made a moment ago) is used as it is.
  if (!::CreateDirectoryW(win32_path(path).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS)
    throw os_error(Failure::cannot_create_folder, path, "cannot create the folder",
                   ::GetLastError());
}

std::optional<FileId> id_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool call_on_name(const std::function<bool()>& call) {
  for (int attempt = 1;; ++attempt) {
    if (call()) return true;
    // The error is kept across the rule's call and set again before returning, since remove_file
    // reads GetLastError to tell why. Each new attempt first waits 20 ms on the calling thread.
    const DWORD error = ::GetLastError();
    if (!worth_calling_again(error, attempt)) {
      ::SetLastError(error);
      return false;
    }
    ::Sleep(20);
  }
}

void remove_file(const Path& path) {
  const std::wstring name = win32_path(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  // Another run may delete the file after its attributes were read; a name that is not found then
  // is the result wanted, not an error.
  if (!call_on_name([&] { return ::DeleteFileW(name.c_str()) != 0; }) &&
      ::GetLastError() != ERROR_FILE_NOT_FOUND)
    throw os_error(Failure::cannot_remove, path, "cannot be removed", ::GetLastError());
}

std::vector<std::string> file_names_in(const Path& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = win32_path(folder / L"*");
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // Links are reparse points and are left out, and "." and ".." go with the folders.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
      names.push_back(path_bytes(Path(found.cFileName)));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

std::optional<FileId> file_id(const Path& path) {
  // The identity needs neither read nor write access, so none is asked for. Backup semantics let a
  // folder be opened as well, and opening the reparse point gives a link's own identity instead of
  // its target's.
  Handle file{::CreateFileW(
      win32_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return std::nullopt;
  return id_of(file.h);
}

}  // namespace zorva::platform
