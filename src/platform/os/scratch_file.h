// A file of the process's own in the temporary folder, for bytes it writes and reads back later
// (the workbook's sheets as their rows come), gone once closed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os/fs.h"

namespace zorva::platform {

/// A file in the temporary folder (TMPDIR on Linux, the user's on Windows) that no other name
/// leads to and that the system removes as it is closed, whatever ends the process. Its failures
/// are told of the file it serves, `serves`.
class ScratchFile {
 public:
  /// Throws Error naming `serves`.
  explicit ScratchFile(const Path& serves);
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  /// Writes `bytes` after what was written, or is being written on another thread, and tells
  /// where; throws Error naming the file it serves (a full temporary folder as a full disk).
  std::uint64_t append(std::string_view bytes);
  /// Reads `size` bytes from `offset`, which were written; throws Error naming the file it serves.
  void read_at(std::uint64_t offset, char* into, std::size_t size) const;
  /// The bytes written, or being written.
  std::uint64_t size() const { return size_.load(); }

 private:
  Path serves_;
  std::intptr_t handle_ = -1;
  std::atomic<std::uint64_t> size_ = 0;
};

}  // namespace zorva::platform
