// Files the run writes: its tables, info.txt and kontrola.txt.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorva::platform {

/// The identity of a file, the same for every name of it.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

/// The line end of a text file on this platform.
extern const std::string_view text_line_end;

/// A file written from the start (a new file in place of one of the same name, which is never
/// written through, a link or not) or appended to; each write is checked, and close reports a
/// failure to store what was written.
class OutputFile {
 public:
  enum class Mode { replace, append };
  OutputFile(const std::filesystem::path& path, Mode mode);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  void write(std::string_view bytes);
  /// Writes out what is buffered, so that it is in the file should the process be ended;
  /// throws Error naming the file.
  void flush();
  /// Marks what was written so far as whole records: should the process be told to end while
  /// this file is kept (keep_on_termination), what was written up to here is in the file.
  void commit() { committed_.store(buffer_.size(), std::memory_order_relaxed); }
  /// Makes this the file whose records survive a signal to end the process (SIGTERM, SIGHUP,
  /// SIGINT; on Windows the console's Ctrl+C, Ctrl+Break, close, log-off and shut-down events)
  /// until it is closed: they are written out before the process ends as the signal ends it.
  /// What a hard kill (SIGKILL, power loss) may lose is what was not flushed.
  void keep_on_termination();
  /// Writes out what is buffered and closes the file; throws Error naming it.
  void close();
  /// The identity of the open file.
  FileId id() const;
  /// Bytes the file held when opened plus those written since.
  std::uint64_t size() const { return size_; }

  /// For the handlers of a signal or console event that ends the process: writes the kept
  /// file's committed records as they stand, with nothing but the system's write.
  static void write_kept();

 private:
  // Records are gathered into writes of this many bytes.
  static constexpr std::size_t buffer_size = 64 * 1024;
  void write_all(std::string_view bytes);
  void let_go();  // no longer the file kept on termination
  // Writes as far as the system lets it, with nothing a signal handler may not call.
  static void write_raw(std::intptr_t handle, std::string_view bytes);

  std::filesystem::path path_;
  std::intptr_t handle_ = -1;
  // Never grows past buffer_size, so that a signal handler may read it where it stands.
  std::string buffer_;
  std::atomic<std::size_t> committed_ = 0;  // of buffer_
  std::uint64_t size_ = 0;
};

}  // namespace zorva::platform
