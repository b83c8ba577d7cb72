#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/os/fs_platform.h"
#include "platform/os/output_file.h"

namespace zorva::platform {

namespace {

// A name the file is to be written under is removed first: it may be a link, or a second name of
// a form, never to be written through. A name already gone is no failure (another run may have
// replaced it meanwhile); a folder is, as the name cannot be the file's.
void remove_before_writing(const Path& name, const Path& told) {
  if (::unlink(name.c_str()) == 0 || errno == ENOENT) return;
  throw os_error(Failure::cannot_create, told, "cannot be created", errno);
}

}  // namespace

OutputFile::OutputFile(const Path& path, Mode mode)
    : path_(path), part_(part_name(path)), mode_(mode) {
  if (mode == Mode::append) {
    if (::rename(path_.c_str(), part_.c_str()) != 0)
      throw os_error(Failure::cannot_create, path_, "cannot be created", errno);
  } else if (mode == Mode::replace) {
    remove_before_writing(path_, path_);
  }
  // This run's own name: a file there is never one this run made, nor written through.
  const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW |
                    (mode == Mode::append ? O_APPEND : O_CREAT | O_EXCL | O_TRUNC);
  const int fd = ::open(part_.c_str(), flags, 0666);
  if (fd < 0) throw os_error(Failure::cannot_create, path_, "cannot be created", errno);
  handle_ = fd;
  struct stat st {};
  size_at_open_ = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  buffer_.reserve(buffer_size);
}

void OutputFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw os_error(Failure::cannot_write, path_, "cannot be written", errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OutputFile::open_again() {
  const int fd = ::open(part_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw os_error(Failure::cannot_create, path_, "cannot be created", errno);
  handle_ = fd;
}

void OutputFile::close_handle() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0) throw os_error(Failure::cannot_write, path_, "cannot be written", errno);
}

void OutputFile::take_own_name() {
  if (::rename(part_.c_str(), path_.c_str()) != 0)
    throw os_error(Failure::cannot_create, path_, "cannot be created", errno);
  named_ = true;
}

bool OutputFile::cut_to(std::uint64_t size) {
  return ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) == 0;
}

FileId OutputFile::id() const {
  struct stat st {};
  ::fstat(static_cast<int>(handle_), &st);
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace zorva::platform
