/*
 * Lists, reads and removes files through POSIX calls and turns their errno values into an Error
 * with a kind and a cause in words. In the walk, the reader and the calls that create or remove, a
 * reported system failure goes through os_error, which takes the kind from refined_failure and the
 * text from os_cause. The walk hands over a file's path as soon as it meets it, so visits run
 * while the folder is still being listed. No state is kept between calls.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/os/fs.h"
#include "platform/os/fs_platform.h"

namespace zorva::platform {

// The kind changes just for certain pairs of kind and error: EACCES on a failed open becomes
// no_access and ENOSPC on a failed write disk_full, while EACCES on a failed listing stays
// cannot_list.
Failure refined_failure(Failure kind, std::uint32_t error) {
  const int code = static_cast<int>(error);
  if (kind == Failure::cannot_open) {
    if (code == EACCES || code == EPERM) return Failure::no_access;
    if (code == ENOENT || code == ENOTDIR) return Failure::gone;
  }
  if ((kind == Failure::cannot_write || kind == Failure::cannot_create) &&
      (code == ENOSPC || code == EDQUOT))
    return Failure::disk_full;
  return kind;
}

std::string os_cause(std::string_view what, std::uint32_t error) {
  std::string cause(what);
  cause += " (";
  cause += std::strerror(static_cast<int>(error));
  cause += ')';
  return cause;
}

namespace {

enum class EntryKind { file, folder, folder_link };

EntryKind kind_of(const Path& full, unsigned char d_type) {
  struct stat st {};
  if (d_type == DT_DIR) return EntryKind::folder;
  if (d_type == DT_UNKNOWN) {
    // The file system gave no type, so the entry itself is asked. One that vanished meanwhile
    // counts as a file, and whoever opens it meets the failure.
    if (::lstat(full.c_str(), &st) != 0) return EntryKind::file;
    if (S_ISDIR(st.st_mode)) return EntryKind::folder;
    if (!S_ISLNK(st.st_mode)) return EntryKind::file;
  } else if (d_type != DT_LNK) {
    return EntryKind::file;
  }
  // A link: one to a folder is not entered, one to anything else is examined as a file.
  if (::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EntryKind::folder_link;
  return EntryKind::file;
}

// The folders the walk passes over in silence: those it may not list and those that are gone or
// are no longer folders. Any other failure (an I/O or network error, a name too long, no memory)
// would leave forms out unseen: it ends the run.
bool passed_over(int error) {
  return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR;
}

void walk_folder(const Path& folder, bool top, const std::function<void(const Path&)>& visit) {
  // Subfolders wait here until the folder is closed, so the walk holds one directory descriptor at
  // a time however deep the tree is.
  std::vector<Path> subfolders;
  {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      if (!top && passed_over(errno)) return;
      throw os_error(Failure::cannot_list, folder, "cannot be listed", errno);
    }
    struct Closer {
      DIR* dir;
      ~Closer() { ::closedir(dir); }
    } closer{dir};
    for (;;) {
      // readdir returns null at the end and on an error alike, and leaves errno as it was at the
      // end. Without the reset, a value left by visit or kind_of would pass for a failed listing.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) throw os_error(Failure::cannot_list, folder, "cannot be listed", errno);
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      Path full = folder / name;
      switch (kind_of(full, entry->d_type)) {
        case EntryKind::file:
          visit(full);
          break;
        case EntryKind::folder:
          subfolders.push_back(std::move(full));
          break;
        case EntryKind::folder_link:
          break;
      }
    }
  }
  for (const Path& sub : subfolders) walk_folder(sub, false, visit);
}

}  // namespace

const std::string_view text_line_end = "\n";

Path current_directory() {
  std::error_code ec;
  Path cwd = std::filesystem::current_path(ec);
  if (ec)
    throw Error(Failure::no_working_folder,
                "cannot determine the working folder (" + ec.message() + ")");
  return cwd;
}

void walk_files(const Path& root, const std::function<void(const Path&)>& visit) {
  walk_folder(root, true, visit);
}

std::string path_bytes(const Path& path) {
  return path.native();
}

std::string file_name_bytes(const Path& path) {
  return path.filename().native();
}

Path path_from_bytes(std::string_view bytes) {
  return Path(std::string(bytes));
}

FileBytes read_whole_file(const Path& path, std::uint64_t most_bytes,
                          const std::function<void(std::uint64_t size)>& before_reading) {
  // O_NONBLOCK keeps a FIFO under a form's name from blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE))
    throw OutOfDescriptors(os_error(Failure::cannot_open, path, "cannot be opened", errno));
  if (fd < 0) throw os_error(Failure::cannot_open, path, "cannot be opened", errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw os_error(Failure::cannot_read, path, "cannot be read", errno);
  // Asked of the open descriptor, so the answer holds for the very file that is read, even if its
  // name goes to another meanwhile. Folders, which open for reading without an error, are turned
  // away here too.
  if (!S_ISREG(st.st_mode))
    throw Error(Failure::not_a_file, path, "cannot be opened (not a regular file)");
  if (static_cast<std::uint64_t>(st.st_size) > most_bytes)
    throw Error(Failure::too_large, path,
                too_large_for_a_form(static_cast<std::uint64_t>(st.st_size)));
  const auto expected = static_cast<std::size_t>(st.st_size);
  // One byte more than the size, so that a single read normally returns the whole file.
  if (before_reading) before_reading(expected + 1);
  FileBytes bytes(expected + 1);
  std::size_t total = 0;
  // With a most of 1000 bytes, a file of 600 gets a buffer of 601. If it fills, the next one is
  // min(1202, 1001) = 1001, and once 1001 bytes are in, the file is refused.
  for (;;) {
    if (total == bytes.capacity()) {
      // The file grows while it is read: up to the most and one byte, which tells it is more.
      if (total > most_bytes) throw Error(Failure::too_large, path, grows_past_a_form(most_bytes));
      const auto larger =
          static_cast<std::size_t>(std::min<std::uint64_t>(total * 2ull, most_bytes + 1));
      if (before_reading) before_reading(larger);
      bytes.grow(larger);
    }
    const ssize_t got = ::read(fd, bytes.data() + total, bytes.capacity() - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw os_error(Failure::cannot_read, path, "cannot be read", errno);
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
    // The size fstat gave is reached and the spare byte is still free, so no further read looks
    // for the end: a file of 100 bytes is done when a read of 101 returns 100.
    if (total == expected && total < bytes.capacity()) break;
  }
  bytes.set_size(total);
  return bytes;
}

void create_folder(const Path& path) {
  // Something of that name (a folder another run made a moment ago) is used as it is.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    throw os_error(Failure::cannot_create_folder, path, "cannot create the folder", errno);
}

void remove_file(const Path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return;
  // The lstat below may set errno anew, so the error of unlink is kept for the report.
  const int error = errno;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;  // EISDIR, or EPERM
  throw os_error(Failure::cannot_remove, path, "cannot be removed", error);
}

void remove_left_over_files(const Path& folder,
                            const std::function<bool(std::string_view name)>& left_over) {
  const std::time_t hour_ago = std::time(nullptr) - 3600;
  // The names are collected in full before the first removal, so no listing is under way while
  // files go. A link is judged by its own time and removed itself.
  for (const std::string& name : file_names_in(folder)) {
    if (!left_over(name)) continue;
    const Path path = folder / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && st.st_mtime < hour_ago) ::unlink(path.c_str());
  }
}

std::vector<std::string> file_names_in(const Path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    // Links are not followed, so a link to a file is left out, as are subfolders, "." and "..".
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
      names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

std::optional<FileId> file_id(const Path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace zorva::platform
