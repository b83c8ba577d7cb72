// What the platform's file calls share between the files that make them: a cause in plain words
// for the system's error, and on Windows the path a file call takes and a handle's file identity.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/os/fs.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorva::platform {

/// `what`, then the system's error in plain ASCII words in parentheses.
std::string os_cause(std::string_view what, std::uint32_t error);

/// The platform's: the kind of a failure of `kind` for the system's `error`, where the error
/// tells more (a file open in another program, access denied, a full disk).
Failure refined_failure(Failure kind, std::uint32_t error);

/// The failure of a file call: `what` the call could not do, the system's `error`, of `file`
/// where given; its kind `kind`, refined by the error.
inline Error os_error(Failure kind, const std::optional<Path>& file, std::string_view what,
                      std::uint32_t error) {
  const Failure refined = refined_failure(kind, error);
  if (file) return Error(refined, *file, os_cause(what, error));
  return Error(refined, os_cause(what, error));
}

#if defined(_WIN32)
/// The extended-length form of the path, which every file call takes.
std::wstring win32_path(const Path& path);
/// The identity of the file open at `h`.
std::optional<FileId> id_of(HANDLE h);
/// Makes a call on a file's name (DeleteFileW, MoveFileExW onto it; true where it succeeded)
/// again while another run at once deletes or replaces the file of that name
/// (`worth_calling_again`); false, GetLastError telling why, where it failed.
bool call_on_name(const std::function<bool()>& call);
#endif

}  // namespace zorva::platform
