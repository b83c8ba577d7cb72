// A signal to end the process while a table is written: the table keeps its whole records.
#pragma once

#include <functional>

namespace zorva::platform {

class OutputFile;

/// While one lives, a signal to end the process (SIGTERM, SIGHUP, SIGINT; on Windows the
/// console's Ctrl+C, Ctrl+Break, close, log-off and shut-down events) first writes out the
/// records its file holds committed, then ends the process as the signal would. The first guard
/// starts the watch for those signals; the last one's end gives them back as they were. A hard
/// kill (SIGKILL, power loss) loses what was not flushed.
class KeepOnTermination {
 public:
  explicit KeepOnTermination(OutputFile& file);
  KeepOnTermination(const KeepOnTermination&) = delete;
  KeepOnTermination& operator=(const KeepOnTermination&) = delete;
  ~KeepOnTermination();

  /// No longer keeps the file: before it is closed.
  void release();

 private:
  OutputFile* file_;
};

/// Starts a thread through `start` (true when it started) so that the thread never takes a
/// signal that ends the process: those go to the watch that keeps the records.
bool start_without_ending_signals(const std::function<bool()>& start);

}  // namespace zorva::platform
