// A signal to end the process while a table is written: the table keeps its whole records.
#pragma once

#include <functional>
#include <string>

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

/// While one lives, the signals that end the process are watched for as while a file is kept
/// (KeepOnTermination), with or without one, and when one comes, `line` goes to standard error
/// after the records: the run tells that it was interrupted.
class TerminationNotice {
 public:
  explicit TerminationNotice(std::string line);
  TerminationNotice(const TerminationNotice&) = delete;
  TerminationNotice& operator=(const TerminationNotice&) = delete;
  ~TerminationNotice();
  /// The watch for this notice ends: the run is done.
  void end();

 private:
  std::string line_;
  bool watching_ = true;
};

/// Starts a thread through `start` (true when it started) so that the thread never takes a
/// signal that ends the process: those go to the watch that keeps the records.
bool start_without_ending_signals(const std::function<bool()>& start);

}  // namespace zorva::platform
