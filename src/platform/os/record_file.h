// A file of records (a table): written behind the run, and whole records only at its name,
// whatever ends the process.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/os/fs.h"
#include "platform/os/output_file.h"
#include "platform/os/termination.h"

namespace zorva::platform {

/// A file of records, written anew (replacing a file of its name) or appended to, under this
/// run's own name for it until it is closed (OutputFile). Its records are gathered into writes of
/// 64 KiB, which a thread of its own writes behind the caller; each record is marked whole once
/// written (commit). One that is not closed (a failure or a signal ends the run) ends after its
/// last whole record known to be on the disk and takes its name. It is the file a signal to end
/// the process writes out, where the run's thread does not (KeepOnTermination).
class RecordFile final : public KeptFile {
 public:
  /// Throws Error naming the file.
  RecordFile(const Path& path, bool append);
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  void write(std::string_view bytes);
  /// Writes out what is buffered, so that it is in the file should the process be ended: behind
  /// the caller, one buffer at a time, a flush while one is written leaving the buffer for the
  /// next. Throws Error naming the file, for this write or one behind.
  void flush();
  /// Marks what was written so far as whole records: should the process be told to end while
  /// this file is kept (KeepOnTermination), what was written up to here is in the file.
  void commit() { whole_.store(size_, std::memory_order_release); }
  /// Writes out what is buffered, closes the file and gives it its name; throws Error naming it.
  void close();
  /// The identity of the open file.
  FileId id() const { return file_.id(); }
  /// Bytes the file held when opened plus those written since.
  std::uint64_t size() const { return size_; }

  /// For the watch of the signals that end the process, holding the termination lock: writes
  /// the committed records as they stand, and gives the file its name.
  void write_kept() override;

 private:
  // Records are gathered into writes of this many bytes.
  static constexpr std::size_t buffer_size = 64 * 1024;
  // Holding the termination lock: writes `bytes`, the file's next after those on the disk, of
  // which the first `whole` of the file are whole records. A write that fails may leave part of
  // them on the disk: the file is then cut back to its last whole record known there as it ends.
  void write_out(std::string_view bytes, std::uint64_t whole);
  // Hands the buffer to the writer behind, once it is free where `wait`, or writes it here where
  // no thread could be made for it; throws the Error of a write behind.
  void hand_over(bool wait);
  void write_behind();
  // With the writer's lock: waits until what it was handed is written; throws its Error.
  void wait_for_writer(std::unique_lock<std::mutex>& lock);
  // Waits for the write behind, if any, and ends its thread; throws its Error.
  void stop_writing_behind();
  // Ends the file after its last whole record: the buffer's committed bytes written, or a record
  // in part on the disk cut off. Holding the termination lock; the file's last state.
  void end_at_last_commit();

  OutputFile file_;
  bool closed_ = false;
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
  std::shared_ptr<Behind> behind_;  // the writer behind the caller
};

}  // namespace zorva::platform
