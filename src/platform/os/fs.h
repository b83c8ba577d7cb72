#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace zorva::platform {

using Path = std::filesystem::path;

/// The identity of a file, the same for every name of it.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

/// The line end of a text file on this platform.
extern const std::string_view text_line_end;

/// The working directory as an absolute path.
Path current_directory();

/// Visits every file below root, depth first: a folder's files before its subfolders, in the
/// order the file system lists them. Links to folders are not entered; folders that may not be
/// listed, or that vanished or are no longer folders, are passed over with their subtrees. Any
/// other failure to list a folder, and any failure to list root, throws Error naming it.
void walk_files(const Path& root, const std::function<void(const Path& file)>& visit);

/// The bytes of a path as the progress line shows them: UTF-8, or the raw bytes of a name that
/// is not valid UTF-8.
std::string path_bytes(const Path& path);

/// The bytes of the last component of a path, as path_bytes gives them.
std::string file_name_bytes(const Path& path);

/// The path whose bytes are `bytes` (the inverse of path_bytes).
Path path_from_bytes(std::string_view bytes);

/// A file's bytes, in a buffer that is not cleared before they are read into it.
class FileBytes {
 public:
  FileBytes() = default;  // none
  explicit FileBytes(std::size_t capacity)
      : data_(static_cast<char*>(std::malloc(capacity > 0 ? capacity : 1))), capacity_(capacity) {
    if (data_ == nullptr) throw std::bad_alloc();
  }
  char* data() { return data_.get(); }
  std::size_t capacity() const { return capacity_; }
  /// Makes room for `capacity` bytes, those read kept: a large buffer grows where it stands
  /// (mremap), never held twice.
  void grow(std::size_t capacity) {
    char* larger = static_cast<char*>(std::realloc(data_.get(), capacity));
    if (larger == nullptr) throw std::bad_alloc();
    data_.release();
    data_.reset(larger);
    capacity_ = capacity;
  }
  void set_size(std::size_t size) { size_ = size; }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

/// The failure to open a file for want of descriptors (the process's or the system's): a
/// failure of that moment, which reading fewer files at once may not meet.
struct OutOfDescriptors : Error {
  explicit OutOfDescriptors(Error error) : Error(std::move(error)) {}
};

/// The cause given for a form file of `size` bytes, over the most it may hold.
inline std::string too_large_for_a_form(std::uint64_t size) {  // Failure::too_large
  return "too large for a form (" + std::to_string(size >> 20) + " MiB)";
}

/// The cause given for a form file that grows past the most it may hold while it is read (a copy
/// still being written, a file that never ends).
inline std::string grows_past_a_form(std::uint64_t most_bytes) {
  return "too large for a form (more than " + std::to_string(most_bytes >> 20) + " MiB)";
}

/// The whole content of a file of at most `most_bytes` bytes, read in one go; a larger one is
/// refused before it is read, and one that grows past it while it is read is refused when it
/// does, its buffer never more than `most_bytes` and one byte. Throws Error naming the file.
/// Where `before_reading` is given, it is told the size of each buffer before it is made: the
/// file's size and one byte once that is known (and not over the most), then each larger one
/// as the file grows.
FileBytes read_whole_file(const Path& path, std::uint64_t most_bytes,
                          const std::function<void(std::uint64_t size)>& before_reading = {});

/// Creates one folder unless something of that name exists, which is then used as it is;
/// throws Error naming it.
void create_folder(const Path& path);

/// Removes the file of that name, if there is one (a folder of that name is left as it is);
/// throws Error naming it when it cannot be removed.
void remove_file(const Path& path);

/// The names of the plain files in `folder` (none where it cannot be listed), as path_bytes gives
/// them.
std::vector<std::string> file_names_in(const Path& folder);

/// The identity of the file a path names, if there is one: a link's own, never what it names.
std::optional<FileId> file_id(const Path& path);

/// Removes each file of `folder` whose name `left_over` takes and that was last written more
/// than an hour ago: a run under way writes its files far more often, and a share's clock may be
/// some minutes off this machine's. A file that is gone, or cannot be removed, is passed over.
void remove_left_over_files(const Path& folder,
                            const std::function<bool(std::string_view name)>& left_over);

}  // namespace zorva::platform
