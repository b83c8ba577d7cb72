/*
 * Keeps bytes in a temporary file without a name, which the kernel frees once its descriptor is
 * closed. append() reserves a range by advancing size_, then fills it with pwrite; read_at()
 * fetches a range with pread. Neither uses the shared file position, so threads can append at
 * once. size_ counts a range before its bytes are there, so read only what an append() has
 * returned for.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "platform/os/fs_platform.h"
#include "platform/os/scratch_file.h"

namespace zorva::platform {
namespace {

constexpr std::string_view stored = "cannot be written to the temporary folder";

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

ScratchFile::ScratchFile(const Path& serves) : serves_(serves) {
  const std::string folder = temporary_folder();
  // A file of no name; where the file system cannot make one, a name of its own removed at once.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = folder + "/zorva-XXXXXX";
    // mkostemp writes the name it chose over the X's, so the unlink below removes the file just
    // made.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) throw os_error(Failure::cannot_create, serves_, stored, errno);
  handle_ = fd;
}

ScratchFile::~ScratchFile() {
  ::close(static_cast<int>(handle_));
}

std::uint64_t ScratchFile::append(std::string_view bytes) {
  const std::uint64_t at = size_.fetch_add(bytes.size());
  for (std::uint64_t next = at; !bytes.empty();) {
    const ssize_t n =
        ::pwrite(static_cast<int>(handle_), bytes.data(), bytes.size(), static_cast<off_t>(next));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw os_error(Failure::cannot_write, serves_, stored, errno);
    }
    // A write may be partial: of 100 bytes at 40, 60 written leaves 40 to go at 100.
    bytes.remove_prefix(static_cast<std::size_t>(n));
    next += static_cast<std::uint64_t>(n);
  }
  return at;
}

void ScratchFile::read_at(std::uint64_t offset, char* into, std::size_t size) const {
  while (size > 0) {
    const ssize_t n = ::pread(static_cast<int>(handle_), into, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Reading 0 bytes means the file ended early, which sets no errno, hence EIO.
    if (n <= 0)
      throw os_error(Failure::cannot_write, serves_,
                     "cannot be read back from the temporary folder", n < 0 ? errno : EIO);
    into += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

}  // namespace zorva::platform
