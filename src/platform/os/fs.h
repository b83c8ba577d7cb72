#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/output_file.h"

namespace zorva::platform {

using Path = std::filesystem::path;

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
  explicit FileBytes(std::size_t capacity) : data_(new char[capacity]), capacity_(capacity) {}
  char* data() { return data_.get(); }
  std::size_t capacity() const { return capacity_; }
  void set_size(std::size_t size) { size_ = size; }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

/// The cause given for a form file of `size` bytes, over the most it may hold.
inline std::string too_large_for_a_form(std::uint64_t size) {
  return "too large for a form (" + std::to_string(size >> 20) + " MiB)";
}

/// The whole content of a file of at most `most_bytes` bytes, read in one go; a larger one is
/// refused before it is read. Throws Error naming the file. Where `before_reading` is given, it
/// is told the file's size once that is known (and not over the most), before a byte is read or
/// a buffer made for them.
FileBytes read_whole_file(const Path& path, std::uint64_t most_bytes,
                          const std::function<void(std::uint64_t size)>& before_reading = {});

/// Creates one folder unless something of that name exists, which is then used as it is;
/// throws Error naming it.
void create_folder(const Path& path);

/// Removes the file of that name, if there is one (a folder of that name is left as it is);
/// throws Error naming it when it cannot be removed.
void remove_file(const Path& path);

/// The identity of the file a path names (following links), if there is one.
std::optional<FileId> file_id(const Path& path);

}  // namespace zorva::platform
