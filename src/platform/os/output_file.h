// Files the run writes: its tables, info.txt and kontrola.txt.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/fs.h"
#include "platform/os/termination.h"

namespace zorva::platform {

/// A file the run writes, written under its name followed by ".part" and given its name when it
/// is closed, so that a file at its name is never one in part, whatever ends the process: a new
/// file never written through one of the same name (a link or not), or the file appended to.
/// Each write is checked, and close reports a failure to store what was written.
class OutputFile final : public KeptFile {
 public:
  enum class Mode {
    /// A file of records written anew: the file of its name is removed at once. One not closed
    /// ends after its last whole record (commit) and is given its name.
    replace,
    /// A file of records written further: taken under its ".part" name, as replace goes on.
    append,
    /// A file that is whole or not at all (a report): one not closed is removed.
    whole,
  };
  OutputFile(const std::filesystem::path& path, Mode mode);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  void write(std::string_view bytes);
  /// Writes out what is buffered, so that it is in the file should the process be ended. A file
  /// of records is written behind the caller, on a thread of its own, one buffer at a time: a
  /// flush while one is written leaves the buffer for the next. Throws Error naming the file,
  /// for this write or one behind.
  void flush();
  /// Marks what was written so far as whole records: should the process be told to end while
  /// this file is kept (KeepOnTermination), what was written up to here is in the file.
  void commit() { whole_.store(size_, std::memory_order_release); }
  /// Writes out what is buffered, closes the file and gives it its name; throws Error naming it.
  void close();
  /// The identity of the open file.
  FileId id() const;
  /// Bytes the file held when opened plus those written since.
  std::uint64_t size() const { return size_; }

  /// The name the file at `path` is written under by this run: its name, a mark of this run's
  /// own and ".part".
  static std::filesystem::path part_name(const std::filesystem::path& path);
  /// The name of the file that `name` is the name in part of (written under, by this run or
  /// another), if it is one.
  static std::optional<std::string_view> written_under(std::string_view name);

  /// For the watch of the signals that end the process, holding the termination lock: writes
  /// the committed records as they stand, and gives the file its name.
  void write_kept() override;

 private:
  // Records are gathered into writes of this many bytes.
  static constexpr std::size_t buffer_size = 64 * 1024;
  void write_all(std::string_view bytes);
  // Holding the termination lock: writes `bytes`, the file's next after those on the disk, of
  // which the first `whole` of the file are whole records. A write that fails may leave part of
  // them on the disk: the file is then cut back to its last whole record known there as it ends.
  void write_out(std::string_view bytes, std::uint64_t whole);
  // Hands the buffer to the writer behind, once it is free where `wait`, or writes it here for
  // a file without one; throws the Error of a write behind.
  void hand_over(bool wait);
  // The platform's open done, the file holding `size` bytes of whole records: starts the writer
  // behind the caller for a file of records; where no thread can be made, the caller writes it.
  void opened(std::uint64_t size);
  void write_behind();
  // With the writer's lock: waits until what it was handed is written; throws its Error.
  void wait_for_writer(std::unique_lock<std::mutex>& lock);
  // Waits for the write behind, if any, and ends its thread; throws its Error.
  void stop_writing_behind();
  // The platform's close: closes the file and gives it its name; throws Error naming it.
  void close_file();
  // Ends the file after its last whole record: the buffer's committed bytes written, or a record
  // in part on the disk cut off. Holding the termination lock; the file's last state.
  void end_at_last_commit();
  // Gives the file at its ".part" name its own; throws Error naming it.
  void take_own_name();
  // The platform's close of the handle; false where it failed.
  static bool close_handle(std::intptr_t handle);
  // Gives the file at `from` the name `to`, in place of what has it; throws Error naming `to`.
  static void rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

  std::filesystem::path path_;
  std::filesystem::path part_;  // the name it is written under
  Mode mode_;
  bool named_ = false;  // given its name
  std::intptr_t handle_ = -1;
  // The bytes of the file after those on disk. Never grows past buffer_size: the watch reads its
  // committed bytes where they stand while the run's thread appends after them.
  std::string buffer_;
  std::uint64_t size_ = 0;  // of the file, the buffer's bytes counted
  // Changed under the termination lock only: the bytes on the disk by the writes that did not
  // fail, the first of them known to be whole records, and whether a write failed, leaving an
  // unknown part of its bytes after those.
  std::uint64_t on_disk_ = 0;
  std::uint64_t whole_on_disk_ = 0;
  bool cut_ = false;
  std::atomic<std::uint64_t> whole_ = 0;  // of the file, up to the end of its last commit
  struct Behind;
  std::shared_ptr<Behind> behind_;  // the writer behind the caller, for a file of records
  // The platform's cut of the file to its first `size` bytes; false where it failed.
  static bool truncate_handle(std::intptr_t handle, std::uint64_t size);
};

/// Writes a file whole (Mode::whole): a failure leaves neither the file nor its ".part"; throws
/// Error naming the file.
void write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zorva::platform
