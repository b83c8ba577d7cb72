// A file the run writes (a table, info.txt, kontrola.txt), under a name of this run's own until it
// is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/fs.h"

namespace zorva::platform {

/// A file the run writes, under a name of its own (the file's name, a mark of this run and
/// ".part"), made anew there, never written through a link nor into another run's file; it takes
/// its name when it is closed, so that a file at its name is never one in part, whatever ends
/// the process. Each write is checked, and close reports a failure to store what was written.
class OutputFile {
 public:
  enum class Mode {
    /// Written anew, whole or not at all (a report): the file of its name stands until this one
    /// takes its name; one not closed is removed.
    whole,
    /// Written anew (a table): the file of its name is removed at once (on Windows, one open in
    /// another program is told now, not once its forms are read).
    replace,
    /// The file at its name written further: taken under this run's name for it at once.
    append,
  };
  OutputFile(const Path& path, Mode mode);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  /// Closes the file where it is open; removes a whole one that was not given its name.
  ~OutputFile();

  /// Writes `bytes` after what was written, gathered into writes of 64 KiB; throws Error naming
  /// the file.
  void write(std::string_view bytes);
  /// Writes `bytes` at once, the file's next; nothing may be gathered. Throws Error naming it.
  void write_through(std::string_view bytes);
  /// Cuts the file to its first `size` bytes; false where that failed.
  bool cut_to(std::uint64_t size);
  /// Writes out what is gathered, closes the file and gives it its name; throws Error naming it.
  void close();
  /// Closes the file as it stands and gives it its name, each as far as it goes: a file of
  /// records that a failure or a signal ends (its records made whole first).
  void end_named() noexcept;
  /// Closes the file's handle, its name in part kept, so that a file made early and written only
  /// at the end holds no descriptor meanwhile; take_back() opens it again. A whole file that is
  /// not closed is removed as before.
  void hand_over();
  /// Opens the file handed over again, to be written after what it holds; throws Error naming it.
  void take_back();

  /// The identity of the open file.
  FileId id() const;
  /// The bytes the file held when it was opened (appended to).
  std::uint64_t size_at_open() const { return size_at_open_; }
  /// The file's name.
  const Path& path() const { return path_; }
  /// The name it is written under until it is closed.
  const Path& part() const { return part_; }

  /// The name the file at `path` is written under by this run: its name, a mark of this run's
  /// own and ".part".
  static Path part_name(const Path& path);
  /// The name of the file that `name` is the name in part of (written under, by this run or
  /// another), if it is one.
  static std::optional<std::string_view> written_under(std::string_view name);

 private:
  static constexpr std::size_t buffer_size = 64 * 1024;
  // The platform's: writes `bytes` whole; throws Error naming the file.
  void write_all(std::string_view bytes);
  // The platform's: closes the handle; throws Error naming the file where that failed.
  void close_handle();
  // The platform's: gives the file its name, in place of what has it; throws Error naming it.
  void take_own_name();
  // The platform's: opens the file under its name in part again; throws Error naming it.
  void open_again();

  Path path_;
  Path part_;  // the name it is written under
  Mode mode_;
  bool named_ = false;
  std::intptr_t handle_ = -1;
  std::uint64_t size_at_open_ = 0;
  std::string buffer_;  // gathered by write()
};

/// Writes a file whole (Mode::whole): a failure leaves neither the file nor its name in part;
/// throws Error naming the file.
void write_whole_file(const Path& path, std::string_view bytes);

}  // namespace zorva::platform
